#include "QuillerApp/Views/Workbench/RequestTextBinding.h"

#include "QuillerApp/Views/Workbench/PiecedTextEdit.h"
#include "QuillerApp/Views/Workbench/WorkbenchSupport.h"
#include "TarnKit/Design/Foundation/Bindings.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quiller::workbench {

namespace bindings = tarn::bindings;
using tarn::text::UTF16Mark;

RequestTextBinding::RequestTextBinding(QuillerViewModel& model, PiecedTextEdit* editor, Text text)
    : m_model(model), m_editor(editor), m_text(text) {
    m_shown = tarn::qt::toStdString(editor->text());
    editor->onEdit([this](const bindings::TextSplice& splice) { edited(splice); });
}

RequestTextBinding::~RequestTextBinding() {
    if (m_editor)
        m_editor->onEdit({});
}

void RequestTextBinding::show(const APIRequestSpec& request) {
    if (m_request == request.id && m_inStepAt == m_model.collectionsRevision())
        return;
    // The editor has not changed since the model last held its text.
    if (!m_shownKept)
        keepShownText();
    const std::string& value = request.*m_text;
    if (value != m_shown) {
        bool asGiven = false;
        if (m_request != request.id) {
            // Another request: its text replaces the whole, a large one over
            // several turns, from the saver's copy where that is the same
            // text: a fresh copy of megabytes would hold this turn while its
            // pages fault in.
            std::shared_ptr<const std::string> shared;
            if (value.size() > static_cast<std::size_t>(PiecedTextEdit::largePasteLength))
                if (auto copy = m_model.savedRequestCopy(request.id);
                    copy && (*copy).*m_text == value)
                    shared = std::shared_ptr<const std::string>(copy, &((*copy).*m_text));
            if (shared)
                m_editor->loadText(std::move(shared));
            else
                m_editor->loadText(value);
            asGiven = PiecedTextEdit::showsAsGiven(std::string_view(value));
        } else {
            const QString text = tarn::qt::toQString(value);
            m_editor->setText(text);
            asGiven = PiecedTextEdit::showsAsGiven(text) && tarn::text::isValidUTF8(value);
        }
        m_lastEdit = {};
        if (asGiven) {
            // The editor shows the model's text as it is: the model's copy
            // serves, and a body of megabytes is not read back and converted
            // again in the turn that opens it.
            std::string().swap(m_shown);
            m_shownKept = false;
        } else {
            // Read back: the editor shows a text otherwise than the model
            // holds it (a carriage return breaks the line, invalid UTF-8 is
            // replaced); then the first edit writes the editor's text whole.
            m_shown = tarn::qt::toStdString(m_editor->text());
            m_shownKept = true;
        }
    }
    m_request = request.id;
    m_inStepAt.reset();
    if (!m_shownKept || m_shown == value)
        m_inStepAt = m_model.collectionsRevision();
}

const std::string* RequestTextBinding::activeText() const {
    const auto indices = m_model.activeRequestIndices();
    if (!indices)
        return nullptr;
    const APIRequestSpec& active = m_model.collections()[indices->col].requests[indices->req];
    return active.id == m_request ? &(active.*m_text) : nullptr;
}

bool RequestTextBinding::modelHoldsShownText() const {
    const std::string* const text = activeText();
    return text && (m_inStepAt == m_model.collectionsRevision() || *text == m_shown);
}

void RequestTextBinding::keepShownText() {
    m_shown = tarn::qt::toStdString(m_editor->text());
    m_shownKept = true;
    m_lastEdit = {};
}

void RequestTextBinding::write(const std::function<void(std::string&)>& edit) {
    m_inStepAt.reset();
    std::optional<tarn::UUID> written;
    editActiveRequest(m_model, [&](APIRequestSpec& request) {
        edit(request.*m_text);
        written = request.id;
    });
    if (written) {
        m_request = written;
        m_inStepAt = m_model.collectionsRevision();
    }
}

void RequestTextBinding::edited(const bindings::TextSplice& splice) {
    // While the model holds the shown text, its own copy is the shown text;
    // otherwise the binding's.
    const std::string* const modelText =
        m_inStepAt == m_model.collectionsRevision() ? activeText() : nullptr;
    if (!modelText && !m_shownKept) {
        // The model changed under an editor whose text the binding let go of;
        // the editor already holds this edit: start afresh.
        keepShownText();
        write([&](std::string& text) { text = m_shown; });
        return;
    }
    const std::string& shown = modelText ? *modelText : m_shown;
    const auto start =
        tarn::text::markAtUTF16(shown, static_cast<std::size_t>(splice.position), m_lastEdit);
    const auto end =
        start ? tarn::text::markAtUTF16(
                    shown, static_cast<std::size_t>(splice.position + splice.removed), *start)
              : std::nullopt;
    if (!end) {
        // The shown text and the editor's are out of step: start afresh.
        keepShownText();
        write([&](std::string& text) { text = m_shown; });
        return;
    }
    const std::string inserted = tarn::qt::toStdString(splice.inserted);
    const std::size_t removed = end->byte - start->byte;
    // The document reports changes of format alone as well: nothing to write.
    if (std::string_view(shown).substr(start->byte, removed) == inserted)
        return;
    const UTF16Mark next{start->byte + inserted.size(),
                         start->unit + static_cast<std::size_t>(splice.inserted.size())};
    if (modelText) {
        // One splice, into the model's text alone: a body of megabytes is
        // moved once per keystroke, not twice. The binding's own copy is let
        // go of until the model changes otherwise.
        if (m_shownKept) {
            std::string().swap(m_shown);
            m_shownKept = false;
        }
        m_lastEdit = next;
        write([&](std::string& text) { text.replace(start->byte, removed, inserted); });
        return;
    }
    const bool inStep = modelHoldsShownText();
    m_shown.replace(start->byte, removed, inserted);
    m_lastEdit = next;
    if (inStep)
        write([&](std::string& text) { text.replace(start->byte, removed, inserted); });
    else
        write([&](std::string& text) { text = m_shown; });
}

} // namespace quiller::workbench
