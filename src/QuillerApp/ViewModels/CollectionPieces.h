#pragma once

// The view model's collections as the shared pieces of its workspace
// snapshots. The screens read the collections as plain values; beside them,
// this keeps the pieces of the last snapshot and what the changes announced
// since then touched, so that the next snapshot copies only the requests that
// changed and shares every other piece with the last one: a keystroke in a
// request costs the same in a workspace of any size.
//
// A request of a large body is copied into the memory of an earlier copy of
// it that every holder has let go of (the saver has written it, the last
// pieces moved on), kept with room to grow: a fresh block of megabytes would
// fault in each of its pages on the main thread, tens of milliseconds in one
// turn while the user types. One such copy is kept, and only while snapshots
// copy large bodies.
//
// Threads: the owner's (the view model's main thread). The pieces it hands
// out never change and may go to any thread, and be let go of there.

#include "QuillerCore/Models/WorkspaceRecords.h"
#include "TarnKit/Base/UUID.h"

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quiller {

struct ViewModelChange;

class CollectionPieces {
public:
    using Pieces = std::vector<std::shared_ptr<const SharedRequestCollection>>;

    // What a change of the collections field touched; other fields are
    // ignored. Every change of the collections must be told (the view model
    // announces each one), or the next pieces would miss it.
    void changed(const ViewModelChange& change);

    // `collections` as pieces: a collection nothing touched since the last
    // call is that call's piece itself; a touched one is a new piece that
    // shares the requests left as they were. Forgets what was touched.
    Pieces take(const std::vector<APIRequestCollection>& collections);

    // `collections` as pieces, every request copied: for a list read off the
    // owner's thread (the start-up load), where copying its requests costs
    // the window nothing. Any thread.
    static Pieces piecesOf(const std::vector<APIRequestCollection>& collections);
    // The collections were just replaced by a list that `pieces` (piecesOf()
    // of it) stands for: the next take() shares them instead of copying
    // every request on the owner's thread - seconds of a frozen window for a
    // workspace of tens of megabytes. The caller guarantees the two are
    // equal; changes announced from now on are tracked as after a take().
    void seed(Pieces pieces);

    // About how many bytes of text the next take() copies or compares: the
    // requests touched since the last call (every request of a collection
    // touched as a whole, all of them before the first call).
    std::size_t changedBytes(const std::vector<APIRequestCollection>& collections) const;

    // A copy of a request made where the request was built, off the owner's
    // thread (an import of a body of megabytes), handed over right after the
    // change that put the request in: the next take() uses it as that
    // request's piece, after a comparison, instead of copying the request on
    // the owner's thread into memory that faults in page by page. Dropped
    // when a later change touches the request, and by take().
    void adopt(std::shared_ptr<const APIRequestSpec> piece);

    // The latest unchanging copy of the request `id` held here: the one
    // adopted, else its piece in the last take(); null when there is none.
    // It may be older than the request: the caller compares what it uses.
    std::shared_ptr<const APIRequestSpec> latestCopy(const tarn::UUID& id) const;

    // A body from this size on is copied into a kept copy's memory.
    static constexpr std::size_t reusedBodyBytes = 256 * 1024;

private:
    struct SpareCopy;

    std::shared_ptr<const APIRequestSpec> copyOf(const APIRequestSpec& request);

    struct Touched {
        // Any request may differ (the list was replaced, rows came in bulk,
        // the collection's own row changed): a request keeps its piece only
        // when it equals it.
        bool all = false;
        // Rows were inserted or removed: positions moved.
        bool moved = false;
        // Requests updated or inserted: new pieces.
        std::unordered_set<tarn::UUID> requests{};
    };

    Pieces m_last;
    // Nothing taken yet, or the whole list was replaced.
    bool m_allTouched = true;
    std::unordered_map<tarn::UUID, Touched> m_touched;
    // Shared with the pieces of large requests, which hand their copy back
    // to it when they go.
    std::shared_ptr<SpareCopy> m_spare;
    bool m_copiedLargeBody = false;
    std::unordered_map<tarn::UUID, std::shared_ptr<const APIRequestSpec>> m_adopted;
};

} // namespace quiller
