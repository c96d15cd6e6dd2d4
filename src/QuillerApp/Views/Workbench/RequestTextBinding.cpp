#include "QuillerApp/Views/Workbench/RequestTextBinding.h"

#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "QuillerApp/Views/Workbench/WorkbenchSupport.h"
#include "TarnKit/Design/Foundation/Bindings.h"

#include <QString>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quiller::workbench {

namespace bindings = tarn::bindings;
using tarn::text::UTF16Mark;

namespace {

// The length of the UTF-8 sequence at `at`, or 0 where none begins there.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) -> unsigned {
        return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0U;
    };
    const auto continues = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continues(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const bool second = lead == 0xE0   ? continues(1, 0xA0)
                            : lead == 0xED ? continues(1, 0x80, 0x9F)
                                           : continues(1);
        return second && continues(2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const bool second = lead == 0xF0   ? continues(1, 0x90)
                            : lead == 0xF4 ? continues(1, 0x80, 0x8F)
                                           : continues(1);
        return second && continues(2) && continues(3) ? 4 : 0;
    }
    return 0;
}

// The place in `text`, as the model holds it, of the editor's position
// `unit`, where the editor shows the text otherwise: "\r\n" and a lone "\r"
// as one line break, and bytes that are not UTF-8 as Qt decodes them (one
// replacement character each). Walked from `known` where that lies before.
// Nothing past the end, or inside a surrogate pair.
std::optional<UTF16Mark> shownMarkAt(std::string_view text, std::size_t unit, UTF16Mark known) {
    UTF16Mark at = known.unit <= unit && known.byte <= text.size() ? known : UTF16Mark{};
    while (at.unit < unit && at.byte < text.size()) {
        if (text[at.byte] == '\r') {
            at.byte += at.byte + 1 < text.size() && text[at.byte + 1] == '\n' ? 2 : 1;
            ++at.unit;
            continue;
        }
        if (const std::size_t length = sequenceLength(text, at.byte); length > 0) {
            at.byte += length;
            at.unit += length == 4 ? 2 : 1;
            continue;
        }
        // A run of bytes that are not UTF-8, shown as Qt decodes the run.
        std::size_t end = at.byte + 1;
        while (end < text.size() && sequenceLength(text, end) == 0)
            ++end;
        const auto shown = static_cast<std::size_t>(
            QString::fromUtf8(text.data() + at.byte, static_cast<qsizetype>(end - at.byte)).size());
        if (at.unit + shown > unit) {
            at.byte += std::min(unit - at.unit, end - at.byte);
            at.unit = unit;
            break;
        }
        at.byte = end;
        at.unit += shown;
    }
    if (at.unit != unit)
        return std::nullopt;
    return at;
}

} // namespace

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
        if (m_request != request.id) {
            // Another request: its text replaces the whole, with a history
            // of its own, a large one over several turns, from the saver's
            // copy where that is the same text: a fresh copy of megabytes
            // would hold this turn while its pages fault in.
            std::shared_ptr<const std::string> shared;
            if (value.size() > static_cast<std::size_t>(PiecedTextEdit::largePasteLength))
                if (auto copy = m_model.savedRequestCopy(request.id);
                    copy && (*copy).*m_text == value)
                    shared = std::shared_ptr<const std::string>(copy, &((*copy).*m_text));
            if (shared)
                m_editor->loadText(std::move(shared));
            else
                m_editor->loadText(value);
        } else
            m_editor->setText(tarn::qt::toQString(value));
        m_lastEdit = {};
        m_exact = PiecedTextEdit::showsAsGiven(std::string_view(value));
        if (m_exact) {
            // The editor shows the model's text as it is: the model's copy
            // serves, and a body of megabytes is not read back and converted
            // again in the turn that opens it.
            std::string().swap(m_shown);
            m_shownKept = false;
        } else {
            // The editor shows the text otherwise than the model holds it (a
            // carriage return breaks the line, invalid UTF-8 is replaced):
            // each edit is placed in the text as held, whose other bytes
            // stay as they are.
            m_shown = value;
            m_shownKept = true;
        }
    }
    if (m_request != request.id)
        // Another request, were its text the same: nothing typed into the
        // one before can be undone into it.
        m_editor->startHistoryAfresh();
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
    m_exact = true;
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
    const auto markAt = m_exact ? tarn::text::markAtUTF16 : shownMarkAt;
    const auto start = markAt(shown, static_cast<std::size_t>(splice.position), m_lastEdit);
    const auto end =
        start ? markAt(shown, static_cast<std::size_t>(splice.position + splice.removed), *start)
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
