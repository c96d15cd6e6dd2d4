#include "QuillerApp/Views/Shared/ImportSheetParts.h"

#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "QuillerApp/Views/Shared/ViewParts.h"
#include "TarnKit/Design/Glass/TarnGlassButtons.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quiller {

ImportSheetParts makeImportSheetParts(QWidget* surface, const QFont& titleFont, int buttonSpacing) {
    const ImportSheetParts parts{
        makeLabel(titleFont, tarn::qColor(tarn::TarnGlassTokens::textPrimary), surface),
        new PiecedTextEdit(surface), new tarn::TarnGlassButton(QString(), false, surface),
        new tarn::TarnPrimaryButton(QString(), surface)};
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
    // A large text is shown afresh unless it is the one shown; a small one
    // is compared by the editor itself.
    if (draft.size() > static_cast<std::size_t>(PiecedTextEdit::largePasteLength) &&
        tarn::qt::toStdString(editor->text()) == draft)
        return;
    editor->loadText(draft);
}

void ImportSheetParts::bindDraft(std::function<void(const std::string&)> write) const {
    PiecedTextEdit* const source = editor;
    source->onEdit([source, write = std::move(write)](const tarn::bindings::TextSplice&) {
        write(tarn::qt::toStdString(source->text()));
    });
}

void ImportSheetParts::focusDraft() const {
    editor->selectAll();
    editor->setFocus(Qt::OtherFocusReason);
}

} // namespace quiller
