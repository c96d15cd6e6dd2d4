#pragma once

// The values the view model derives from the latest responses - the JSON
// path's value and the line diff - kept until an input changes. Inputs of
// QuillerViewModel::readInBackgroundFrom bytes and more are read on the
// background executor: one read at a time, so that typing a path does not
// start a read per letter; a read whose inputs have changed meanwhile is
// dropped and the latest ones read after it.
//
// Threads: the main thread only, like the view model that owns it.

#include "QuillerApp/ViewModels/QuillerViewModelChange.h"
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "QuillerCore/Models/SharedText.h"
#include "TarnKit/Concurrency/Executors.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quiller {

class QuillerViewModel;

class ViewModelReads {
public:
    explicit ViewModelReads(QuillerViewModel& owner);
    ViewModelReads(const ViewModelReads&) = delete;
    ViewModelReads& operator=(const ViewModelReads&) = delete;

    // The latest response or the query changed: the path's value is read
    // again (in the background for a large body).
    void jsonPathInputsChanged();
    // The latest or the previous response changed: the diff is dropped.
    void responsesChanged();

    // QuillerViewModel::jsonPathResult, responseDiff, responseDiffListing
    // and readResponseDiffInBackground, and whether each is being read.
    // Each value is computed once per set of inputs and kept until one of
    // them is assigned again. Inputs of readInBackgroundFrom bytes and more
    // are read on a background thread: a path that picks a whole large
    // document prints all of it, and two large bodies take long to compare.
    // The path is read as soon as the query or the response changes, the
    // diff once readResponseDiffInBackground() asks for it (when the bodies
    // are large and it is neither kept nor being read; it returns whether it
    // is being read); meanwhile the ...IsPending() call says so, and once the
    // value is kept its field (jsonPathResult, responseDiff) is announced.
    // Asked for while pending, the diff is computed where asked, as for
    // smaller inputs; a large body's path never is (the main thread would
    // hold the window for it): it is absent until its read lands, and stays
    // absent should the read fail.
    std::optional<std::string> jsonPathResult() const;
    bool jsonPathResultIsPending() const { return m_jsonPathRead.pending; }
    const std::vector<DiffLineItem>& responseDiff() const;
    const SharedText& responseDiffListing() const;
    bool readResponseDiffInBackground();
    bool responseDiffIsPending() const { return m_diffRead.pending; }
    // A copy of the path's value asked for while its read runs: made when
    // the read lands. False, remembering nothing, when no read is pending.
    bool copyWhenRead();

private:
    struct BackgroundRead {
        tarn::BackgroundTask task{};
        bool running = false;
        bool pending = false;
        std::uint64_t generation = 0;
        // A copy asked for while the read ran (copyResponseBody).
        bool copyWhenRead = false;
    };
    void startJsonPathRead();
    void startDiffRead();
    // Runs `compute` (which holds copies of its inputs) for `read`; `keep`
    // takes a result of the inputs of the moment on the main thread and
    // `field` is announced, while `again` starts the read of newer inputs.
    template <class Result>
    void readInBackground(BackgroundRead& read, std::function<Result()> compute,
                          std::function<void(Result)> keep, void (ViewModelReads::*again)(),
                          QuillerViewModelField field);

    QuillerViewModel& m_owner;
    mutable std::optional<std::optional<std::string>> m_jsonPathResult;
    BackgroundRead m_jsonPathRead;
    BackgroundRead m_diffRead;
    mutable std::optional<std::vector<DiffLineItem>> m_responseDiff;
    mutable std::optional<SharedText> m_responseDiffListing;
};

} // namespace quiller
