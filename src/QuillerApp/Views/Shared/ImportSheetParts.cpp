#include "QuillerApp/Views/Shared/ImportSheetParts.h"

#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "QuillerApp/Views/Shared/ViewParts.h"
#include "TarnKit/Design/Glass/TarnGlassButtons.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Design/Glass/TarnWidgetParts.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace quiller {

namespace {

// The length of `text` in UTF-8. A block at a time, with no branch per
// character, which the compiler makes vector code of.
std::size_t utf8Length(QStringView text) {
    constexpr qsizetype blockLength = 64 * 1024;
    const char16_t* const units = text.utf16();
    auto length = static_cast<std::size_t>(text.size());
    for (qsizetype from = 0; from < text.size(); from += blockLength) {
        const qsizetype to = std::min(text.size(), from + blockLength);
        unsigned extra = 0;
        for (qsizetype at = from; at < to; ++at) {
            const char16_t u = units[at];
            // A surrogate counts two: its pair's four bytes in halves.
            extra += static_cast<unsigned>(u >= 0x80) +
                     static_cast<unsigned>(u >= 0x800 && (u & 0xF800) != 0xD800);
        }
        length += extra;
    }
    return length;
}

} // namespace

// Keeps the owner's draft, in UTF-8, following the editor's text.
class ImportDraftWriter final : public QObject {
public:
    explicit ImportDraftWriter(PiecedTextEdit* editor) : QObject(editor), m_editor(editor) {
        m_step.setSingleShot(true);
        m_step.setInterval(0);
        connect(&m_step, &QTimer::timeout, this,
                [this] { convert(PiecedTextEdit::pasteStepMilliseconds); });
    }

    void bind(std::function<void(std::string)> write) {
        m_write = std::move(write);
        m_editor->onEdit([this](const tarn::bindings::TextSplice& splice) { edited(splice); });
    }

    bool isPending() const { return m_pending; }

    void writePending() {
        if (m_pending)
            convert(-1);
    }

    // The text shown is another: nothing of the one edited is left to write.
    void drop() {
        m_step.stop();
        m_pending = false;
        m_converted = std::string();
        m_at = 0;
        m_counted = 0;
        m_length = 0;
    }

private:
    void edited(const tarn::bindings::TextSplice& splice) {
        const QString text = m_editor->text();
        if (text.size() <= ImportSheetParts::eagerDraftLength) {
            drop();
            if (m_write)
                m_write(tarn::qt::toStdString(text));
            return;
        }
        // What was converted before the edit stays as it was; the rest is
        // counted again.
        if (!m_pending || splice.position < m_at) {
            m_converted.clear();
            m_at = 0;
        }
        m_counted = m_at;
        m_length = m_converted.size();
        m_pending = true;
        m_step.start();
    }

    // Counts, then converts, a slice at a time until `milliseconds` have
    // passed (no limit where negative), and writes the draft once it is
    // whole.
    void convert(int milliseconds) {
        // The conversion of a slice takes three bytes a unit at first: kept
        // under the size that the C library maps afresh, and zeroes, for
        // each allocation.
        constexpr qsizetype sliceLength = 32 * 1024;
        QElapsedTimer clock;
        clock.start();
        // Held for this turn alone: an edit to a text shared with it would
        // copy it whole.
        const QString text = m_editor->text();
        const QStringView view(text);
        while (m_at < view.size()) {
            if (m_counted < view.size()) {
                // The whole draft's room is taken at once: a string that
                // grows copies what it holds each time.
                const qsizetype end = std::min(view.size(), m_counted + 32 * sliceLength);
                m_length += utf8Length(view.sliced(m_counted, end - m_counted));
                m_counted = end;
                if (m_counted == view.size())
                    m_converted.reserve(m_length);
            } else {
                qsizetype end = std::min(view.size(), m_at + sliceLength);
                // Never between the halves of a pair.
                if (end < view.size() && view[end].isLowSurrogate() &&
                    view[end - 1].isHighSurrogate())
                    --end;
                const QByteArray part = view.sliced(m_at, end - m_at).toUtf8();
                m_converted.append(part.constData(), static_cast<std::size_t>(part.size()));
                m_at = end;
            }
            if (milliseconds >= 0 && clock.elapsed() >= milliseconds)
                break;
        }
        if (m_at < view.size()) {
            m_step.start();
            return;
        }
        std::string draft = std::move(m_converted);
        drop();
        if (m_write)
            m_write(std::move(draft));
    }

    PiecedTextEdit* m_editor;
    std::function<void(std::string)> m_write;
    QTimer m_step;
    bool m_pending = false;
    // The draft converted so far: the text's first m_at code units.
    std::string m_converted;
    qsizetype m_at = 0;
    // The draft's length in UTF-8, counted up to m_counted.
    std::size_t m_length = 0;
    qsizetype m_counted = 0;
};

ImportSheetParts makeImportSheetParts(QWidget* surface, const QFont& titleFont, int buttonSpacing) {
    auto* const editor = new PiecedTextEdit(surface);
    const ImportSheetParts parts{
        makeLabel(titleFont, tarn::qColor(tarn::TarnGlassTokens::textPrimary), surface), editor,
        new tarn::TarnGlassButton(QString(), false, surface),
        new tarn::TarnPrimaryButton(QString(), surface), new ImportDraftWriter(editor)};
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    column->addWidget(parts.title);
    column->addWidget(parts.editor);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(buttonSpacing);
    buttons->addStretch(1);
    buttons->addWidget(parts.cancel);
    buttons->addWidget(parts.confirm);
    column->addLayout(buttons);
    // A tab typed into a command or a document is never what the user
    // meant: Tab goes on to Cancel and the import button.
    editor->setTabChangesFocus(true);
    tarn::bindSheetKeys(surface,
                        [confirm = parts.confirm]() -> QAbstractButton* { return confirm; });
    return parts;
}

void ImportSheetParts::setTexts(const QString& titleText, const QString& cancelText,
                                const QString& confirmText) {
    title->setText(titleText);
    cancel->setText(cancelText);
    confirm->setText(confirmText);
    cancel->updateGeometry();
    confirm->updateGeometry();
}

void ImportSheetParts::showDraft(std::string_view draft) const {
    draftWriter->drop();
    // A large text is shown afresh unless it is the one shown; a small one
    // is compared by the editor itself.
    if (draft.size() > static_cast<std::size_t>(PiecedTextEdit::largePasteLength) &&
        tarn::qt::toStdString(editor->text()) == draft)
        return;
    editor->loadText(draft);
}

void ImportSheetParts::showDraft(std::shared_ptr<const std::string> draft) const {
    if (!draft || draft->size() <= static_cast<std::size_t>(PiecedTextEdit::largePasteLength) ||
        !editor->text().isEmpty()) {
        showDraft(draft ? std::string_view(*draft) : std::string_view());
        return;
    }
    draftWriter->drop();
    editor->loadText(std::move(draft));
}

void ImportSheetParts::bindDraft(std::function<void(std::string)> write) const {
    draftWriter->bind(std::move(write));
}

void ImportSheetParts::writePendingDraft() const {
    draftWriter->writePending();
}

bool ImportSheetParts::isDraftPending() const {
    return draftWriter->isPending();
}

void ImportSheetParts::focusDraft() const {
    editor->selectAll();
    editor->setFocus(Qt::OtherFocusReason);
}

} // namespace quiller
