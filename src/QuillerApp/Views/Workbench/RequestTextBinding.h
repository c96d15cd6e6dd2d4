#pragma once

// A plain-text editor bound to one text of the active request (its body, its
// GraphQL variables), of any size. A keystroke hands the model only the change
// it made, spliced into the request's text in place, and the workspace is
// saved as for any edit; no keystroke reads, converts or copies the whole
// text. To do so the binding turns the editor's positions into the model's
// over the editor's text in the model's form (UTF-8): while nothing but this
// editor changed the collections that is the model's own copy, and a refresh
// has nothing to compare; once anything else changed them, it is a copy the
// binding keeps, read back from the editor once, and a refresh compares
// against it instead of reading the editor back.
//
// A text the editor cannot show exactly (carriage returns, bytes that are
// not UTF-8) keeps its bytes: an edit changes only where it was made.
//
// Where the model no longer holds what the editor showed before an edit
// (another screen changed the text, the selection moved to another request),
// the edit writes the editor's whole text, as a plain binding would.
//
// Threads: the GUI thread.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "TarnKit/Base/UUID.h"
#include "TarnKit/Text/UnicodeText.h"

#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tarn::bindings {
struct TextSplice;
}

namespace quiller {
class PiecedTextEdit;
}

namespace quiller::workbench {

class RequestTextBinding {
public:
    using Text = std::string APIRequestSpec::*;

    // Writes to `text` of the request active at the moment of each edit.
    RequestTextBinding(QuillerViewModel& model, PiecedTextEdit* editor, Text text);
    ~RequestTextBinding();
    RequestTextBinding(const RequestTextBinding&) = delete;
    RequestTextBinding& operator=(const RequestTextBinding&) = delete;

    // Shows the request's text unless the editor already shows it (the
    // cursor, the selection and the undo history then stay untouched).
    void show(const APIRequestSpec& request);

private:
    void edited(const tarn::bindings::TextSplice& splice);
    // The active request's text when it is m_request's, else null.
    const std::string* activeText() const;
    // Whether the active request's text is still the one shown.
    bool modelHoldsShownText() const;
    // Reads the editor's text into m_shown.
    void keepShownText();
    // Applies `edit` to the active request's text and saves; the two are in
    // step afterwards. Without an active request nothing is written.
    void write(const std::function<void(std::string&)>& edit);

    QuillerViewModel& m_model;
    QPointer<PiecedTextEdit> m_editor;
    Text m_text;
    // The editor's text in UTF-8, and the request it was last in step with.
    // While the model holds the shown text and only this editor changes it,
    // the model's copy serves and m_shown is let go of (m_shownKept false).
    std::string m_shown;
    bool m_shownKept = true;
    // Whether the editor shows that text exactly, so that its positions
    // count the text's UTF-16 code units; otherwise its line breaks or
    // undecodable bytes count otherwise.
    bool m_exact = true;
    std::optional<tarn::UUID> m_request;
    // The collections' revision when the model's text was last known to
    // equal m_shown; only then is m_request's text trusted without a look.
    std::optional<std::uint64_t> m_inStepAt;
    // The place of the last edit, from which the next one is found.
    tarn::text::UTF16Mark m_lastEdit{};
};

} // namespace quiller::workbench
