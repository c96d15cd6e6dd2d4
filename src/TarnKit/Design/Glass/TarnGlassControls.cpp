#include "TarnKit/Design/Glass/TarnGlassControls.h"

#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOption>

namespace tarn {
namespace {

// The application's style with the check box indicator drawn for the glass.
class GlassCheckStyle final : public QProxyStyle {
public:
    // The base follows the application's style by name, so the rest of the
    // check box (label, focus frame) looks as everywhere else.
    GlassCheckStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!(option->state & State_Enabled))
            painter->setOpacity(0.45);
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool marked = option->state & (State_On | State_NoChange);
        const QColor accent = option->palette.color(QPalette::Highlight);
        if (marked)
            paintGlassShape(*painter, box, 3.5, accent, accent.lighter(125));
        else
            paintGlassShape(*painter, box, 3.5, qColor(TarnGlassTokens::surface2),
                            qColor(TarnGlassTokens::borderStrong));
        if (option->state & State_Sunken)
            painter->fillPath(glassShape(box, 3.5), qColor(TarnColor::white(0.14)));
        if (marked) {
            QPen pen(Qt::white, std::max(1.5, box.height() * 0.14));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter->setPen(pen);
            QPainterPath mark;
            if (option->state & State_NoChange) {
                mark.moveTo(box.left() + box.width() * 0.28, box.center().y());
                mark.lineTo(box.left() + box.width() * 0.72, box.center().y());
            } else {
                mark.moveTo(box.left() + box.width() * 0.26, box.top() + box.height() * 0.53);
                mark.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
                mark.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.32);
            }
            painter->drawPath(mark);
        }
        painter->restore();
    }
};

QStyle* glassCheckStyle() {
    // One for the application, gone with it.
    static QPointer<QStyle> style;
    if (!style) {
        style = new GlassCheckStyle;
        style->setParent(qApp);
    }
    return style;
}

void setColour(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, role, colour);
}

// The popups' ground: the darkest of the glass surfaces, opaque, as a popup
// has nothing behind it to shine through.
QColor popupGround() {
    return QColor::fromRgb(0x26, 0x2a, 0x3a);
}

} // namespace

void dressGlassCheckBox(QCheckBox* box, const QColor& accent) {
    if (box->style() != glassCheckStyle())
        box->setStyle(glassCheckStyle());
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
    // A palette, not a style sheet: the platform style keeps drawing the
    // arrow and the popup, in the glass colours.
    QPalette palette = box->palette();
    const QColor text = qColor(TarnGlassTokens::textPrimary);
    const QColor fill = QColor::fromRgb(0x33, 0x37, 0x4d);
    for (const QPalette::ColorRole role : {QPalette::Button, QPalette::Base, QPalette::Window})
        setColour(palette, role, fill);
    for (const QPalette::ColorRole role :
         {QPalette::ButtonText, QPalette::Text, QPalette::WindowText})
        setColour(palette, role, text);
    setColour(palette, QPalette::Highlight, accent);
    setColour(palette, QPalette::HighlightedText, Qt::white);
    box->setPalette(palette);
    box->view()->setPalette(palette);
}

void dressGlassMenu(QMenu* menu, const QColor& accent) {
    QPalette palette = menu->palette();
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        setColour(palette, role, popupGround());
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        setColour(palette, role, qColor(TarnGlassTokens::textPrimary));
    setColour(palette, QPalette::Highlight, accent);
    setColour(palette, QPalette::HighlightedText, Qt::white);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, qColor(TarnGlassTokens::textMuted));
    menu->setPalette(palette);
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
