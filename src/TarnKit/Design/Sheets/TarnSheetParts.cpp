#include "TarnKit/Design/Sheets/TarnSheetParts.h"

#include "TarnKit/Design/Foundation/TarnSymbols.h"
#include "TarnKit/Design/Glass/TarnGlassCard.h"
#include "TarnKit/Design/Glass/TarnGlassControls.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/PlatformQt/QtClipboard.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "TarnKit/PlatformQt/QtFileReveal.h"
#include "TarnKit/PlatformQt/QtURLOpener.h"
#include "TarnKit/Utilities/TarnAppIdentity.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QScrollArea>
#include <QToolButton>

namespace tarn {

TarnSheetPorts TarnSheetPorts::desktop() {
    auto opener = std::make_shared<QtURLOpener>();
    return {opener, std::make_shared<QtFileReveal>(opener), std::make_shared<QtClipboard>()};
}

QLabel* sheetLabel(const QString& text, const QFont& font, const TarnColor& colour,
                   QWidget* parent) {
    QLabel* label = makeLabel(font, qColor(colour), parent);
    label->setText(text);
    return label;
}

QScrollArea* sheetScrollArea(const QString& objectName, bool verticalIndicator) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(verticalIndicator ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    dressGlassScrollBars(scroll);
    return scroll;
}

QToolButton* sheetCloseButton() {
    QToolButton* close = makeBareIconButton(
        symbolIcon("xmark.circle.fill", qColor(TarnGlassTokens::textSecondary), 18), 18);
    close->setObjectName(QStringLiteral("closeButton"));
    return close;
}

TarnGlassCard* sheetCard(const char* objectName, double padding, int spacing,
                         QVBoxLayout*& column) {
    const CardColumn made = makeCardColumn(objectName, padding, 14, spacing);
    column = made.column;
    return made.card;
}

TarnBrandMarkStyle sheetBrandStyle(const std::string& appName) {
    if (const auto identity = appidentity::resolve(appName))
        return TarnBrandMarkStyle::app(*identity);
    return TarnBrandMarkStyle::currentApp();
}

} // namespace tarn
