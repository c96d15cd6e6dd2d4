#include "QuillerApp/Views/Workbench/CurlImportSheet.h"

#include "QuillerApp/Views/Workbench/WorkbenchSupport.h"
#include "TarnKit/Design/Foundation/TarnFonts.h"
#include "TarnKit/Design/Glass/TarnGlassButtons.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <utility>

namespace quiller::workbench {

CurlImportSheet::CurlImportSheet(QuillerViewModel& model, ClientUIState& ui, QWidget* parent)
    : QDialog(parent), m_model(model), m_ui(ui) {
    setObjectName(QStringLiteral("curlImportSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(520);
    setAutoFillBackground(true);
    QPalette backdrop = palette();
    backdrop.setColor(QPalette::Window, QColor::fromRgb(0x22, 0x25, 0x31));
    setPalette(backdrop);

    m_parts = makeImportSheetParts(this, tarn::fonts::system(13, QFont::DemiBold), 12);
    m_parts.title->setObjectName(QStringLiteral("curlSheetTitle"));
    m_parts.editor->setObjectName(QStringLiteral("curlDraftEditor"));
    styleTextPane(m_parts.editor, 6, 12.5);
    m_parts.editor->setFixedHeight(150);
    m_parts.cancel->setObjectName(QStringLiteral("curlCancelButton"));
    m_parts.confirm->setObjectName(QStringLiteral("curlImportButton"));

    m_parts.showDraft(m_ui.curlDraft);
    m_parts.bindDraft([this](std::string text) { m_ui.curlDraft = std::move(text); });
    connect(m_parts.cancel, &QAbstractButton::clicked, this, &CurlImportSheet::closeSheet);
    connect(m_parts.confirm, &QAbstractButton::clicked, this, &CurlImportSheet::importDraft);
    // Escape and the window's close button reject the dialog.
    connect(this, &QDialog::rejected, this, [this] {
        m_parts.writePendingDraft();
        m_ui.showCurlImporter = false;
    });
    retranslate();
}

void CurlImportSheet::present() {
    m_ui.showCurlImporter = true;
    // The draft is read from the state: its last edits first.
    m_parts.writePendingDraft();
    m_parts.showDraft(m_ui.curlDraft);
    open();
    m_parts.focusDraft();
}

void CurlImportSheet::importDraft() {
    // The text as typed, not trimmed; the sheet closes whatever the outcome.
    m_parts.writePendingDraft();
    const std::string draft = m_ui.curlDraft;
    m_model.importCurl(draft);
    closeSheet();
}

void CurlImportSheet::closeSheet() {
    m_parts.writePendingDraft();
    m_ui.showCurlImporter = false;
    hide();
}

void CurlImportSheet::retranslate() {
    m_parts.setTexts(text(m_model, "Import cURL Command", "cURL Komutunu \u0130\u00E7e Aktar"),
                     text(m_model, "Cancel", "\u0130ptal"),
                     text(m_model, "Import", "\u0130\u00E7e Aktar"));
}

} // namespace quiller::workbench
