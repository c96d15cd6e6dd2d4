#include "TarnKit/Design/Glass/TarnGlassControls.h"

#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Design/Glass/TarnGlassStyle.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QScrollBar>

namespace tarn {
namespace {

void setColour(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, role, colour);
}

} // namespace

void dressGlassCheckBox(QCheckBox* box, const QColor& accent) {
    // The glass style draws the indicator; the accent is the palette's.
    QPalette palette = box->palette();
    setColour(palette, QPalette::Highlight, accent);
    box->setPalette(palette);
}

void dressGlassScrollBars(QAbstractScrollArea* area) {
    const QString handle = qColor(TarnGlassTokens::borderStrong).name(QColor::HexArgb);
    const QString hovered = qColor(TarnGlassTokens::textMuted).name(QColor::HexArgb);
    const QString sheet =
        QStringLiteral("QScrollBar { background: transparent; border: none; }"
                       "QScrollBar:vertical { width: 8px; margin: 0 0 0 2px; }"
                       "QScrollBar:horizontal { height: 8px; margin: 2px 0 0 0; }"
                       "QScrollBar::handle { background: %1; border-radius: 3px; }"
                       "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: "
                       "%2; }"
                       "QScrollBar::handle:vertical { min-height: 24px; }"
                       "QScrollBar::handle:horizontal { min-width: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; "
                       "border: none; }"
                       "QScrollBar::add-page, QScrollBar::sub-page { background: "
                       "transparent; }")
            .arg(handle, hovered);
    for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
        if (bar->styleSheet() != sheet)
            bar->setStyleSheet(sheet);
}

void dressGlassComboBox(QComboBox* box, const QColor& accent) {
    // A palette, not a style sheet: the style keeps drawing the arrow and the
    // popup, in the glass colours.
    const QPalette palette = glassPalette(accent);
    box->setPalette(palette);
    box->view()->setPalette(palette);
}

void dressGlassMenu(QMenu* menu, const QColor& accent) {
    menu->setPalette(glassPalette(accent));
    // A submenu is a window of its own and inherits nothing; dynamic ones are
    // filled just before they open.
    for (QAction* action : menu->actions())
        if (QMenu* submenu = action->menu(); submenu && submenu != menu)
            dressGlassMenu(submenu, accent);
    if (!menu->property("tarnGlassDressed").toBool()) {
        menu->setProperty("tarnGlassDressed", true);
        QObject::connect(menu, &QMenu::aboutToShow, menu,
                         [menu, accent] { dressGlassMenu(menu, accent); });
    }
}

} // namespace tarn
