#include "QuillerApp/Views/Runner/CollectionImportSheet.h"

#include "QuillerApp/Views/Shared/ViewParts.h"
#include "TarnKit/Design/Foundation/TarnFonts.h"
#include "TarnKit/Design/Glass/TarnGlassButtons.h"
#include "TarnKit/Design/Glass/TarnGlassControls.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Design/Glass/TarnGroundBackground.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace quiller {

namespace fonts = tarn::fonts;
namespace tokens = tarn::TarnGlassTokens;

CollectionImportSheet::CollectionImportSheet(std::shared_ptr<const std::string> draft,
                                             tarn::TarnLanguage language, Actions actions,
                                             QWidget* parent)
    : QDialog(parent, Qt::Sheet), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("collectionImportSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(560);

    // Behind the content, never around it.
    new tarn::TarnGroundBackground(tarn::TarnProductPalette::deepIndigo, this);
    m_parts = makeImportSheetParts(this, fonts::font(tarn::TarnTextStyle::headline), 8);
    m_parts.title->setObjectName(QStringLiteral("collectionImportTitle"));
    QPlainTextEdit* const editor = m_parts.editor;
    editor->setObjectName(QStringLiteral("importDraftEditor"));
    editor->setFont(fonts::system(12, QFont::Normal, fonts::Face::monospaced));
    editor->setFixedHeight(220);
    editor->setLineWrapMode(QPlainTextEdit::NoWrap);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Base, tarn::qColor(tarn::TarnColor::black(0.28)));
    palette.setColor(QPalette::Text, tarn::qColor(tokens::textPrimary));
    editor->setPalette(palette);
    tarn::dressGlassScrollBars(editor);
    m_parts.showDraft(std::move(draft));
    m_parts.bindDraft([this](std::string text) {
        if (m_actions.draftEdited)
            m_actions.draftEdited(std::move(text));
    });
    m_parts.cancel->setObjectName(QStringLiteral("collectionImportCancel"));
    m_parts.confirm->setObjectName(QStringLiteral("collectionImportConfirm"));

    connect(m_parts.cancel, &QAbstractButton::clicked, this, [this] { reject(); });
    m_confirm =
        std::make_unique<BusyButton>(m_parts.confirm, tarn::qColor(tarn::TarnColor::black(0.9)));
    connect(m_parts.confirm, &QAbstractButton::clicked, this, [this] {
        if (isImporting()) {
            stopImport();
            return;
        }
        if (!m_actions.import)
            return;
        // The import reads the draft from the owner.
        m_parts.writePendingDraft();
        m_import = m_actions.import();
        m_confirm->setBusy(true);
    });
    setLanguage(language);
}

CollectionImportSheet::~CollectionImportSheet() {
    stopImport();
}

bool CollectionImportSheet::isImporting() const {
    return m_confirm->isBusy();
}

void CollectionImportSheet::stopImport() {
    m_import.requestStop();
    m_import = tarn::BackgroundTask();
    m_confirm->setBusy(false);
}

void CollectionImportSheet::present() {
    open();
    m_parts.focusDraft();
}

void CollectionImportSheet::setLanguage(tarn::TarnLanguage language) {
    const QString confirm = viewText("Import Collection", "Koleksiyonu Aktar", language);
    m_parts.setTexts(viewText("Import OpenAPI 3.0 or Postman v2.1 JSON",
                              "OpenAPI 3.0 veya Postman v2.1 JSON İçe Aktar", language),
                     viewText("Cancel", "İptal", language), confirm);
    m_confirm->setLabel(confirm, QIcon());
    m_confirm->setStopLabel(stopLabel(language));
}

void CollectionImportSheet::reject() {
    // Before the owner hears of it: an import that lands in the turns until
    // the sheet is gone must not be applied.
    stopImport();
    // The owner keeps the draft for the next opening.
    m_parts.writePendingDraft();
    // The owner decides whether the sheet goes; it closes it by deleting it.
    if (m_actions.cancel)
        m_actions.cancel();
}

} // namespace quiller
