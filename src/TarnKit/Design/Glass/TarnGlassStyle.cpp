#include "TarnKit/Design/Glass/TarnGlassStyle.h"

#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QToolTip>
#include <algorithm>

namespace tarn {
namespace {

// How far the ring stands outside its control, and how thick it is.
constexpr int kRingMargin = 3;
constexpr double kRingWidth = 2;
constexpr double kRingRadius = 8 + kRingMargin;

// Fusion below, so every desktop draws the same; the glass where Fusion's
// light defaults would show: the check box indicator, and no dotted focus
// rectangle, since the ring shows the focus.
class TarnGlassStyle final : public QProxyStyle {
public:
    TarnGlassStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect)
            return;
        if (element == PE_IndicatorCheckBox) {
            drawCheckIndicator(*option, *painter);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_FocusFrameHMargin || metric == PM_FocusFrameVMargin)
            return kRingMargin;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        // Above the control, so no neighbour and no backdrop hides the ring.
        if (hint == SH_FocusFrame_AboveWidget)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    // Unchecked: a translucent box with a strong border; checked: filled with
    // the highlight (the accent) and a tick in the text colour for the accent.
    static void drawCheckIndicator(const QStyleOption& option, QPainter& painter) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (!(option.state & State_Enabled))
            painter.setOpacity(0.45);
        const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool marked = option.state & (State_On | State_NoChange);
        const QColor accent = option.palette.color(QPalette::Highlight);
        if (marked)
            paintGlassShape(painter, box, 3.5, accent, accent.lighter(125));
        else
            paintGlassShape(painter, box, 3.5, qColor(TarnGlassTokens::surface2),
                            qColor(TarnGlassTokens::borderStrong));
        if (option.state & State_Sunken)
            painter.fillPath(glassShape(box, 3.5), qColor(TarnColor::white(0.14)));
        if (marked) {
            QPen pen(qColor(TarnGlassTokens::textOnAccent), std::max(1.5, box.height() * 0.14));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            QPainterPath mark;
            if (option.state & State_NoChange) {
                mark.moveTo(box.left() + box.width() * 0.28, box.center().y());
                mark.lineTo(box.left() + box.width() * 0.72, box.center().y());
            } else {
                mark.moveTo(box.left() + box.width() * 0.26, box.top() + box.height() * 0.53);
                mark.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
                mark.lineTo(box.left() + box.width() * 0.75, box.top() + box.height() * 0.32);
            }
            painter.drawPath(mark);
        }
        painter.restore();
    }
};

// Qt's focus frame follows its control (moves, resizes, hides with it) and
// lies above it; we only paint it, in the accent, whatever style the control
// or its window has.
class FocusRing final : public QFocusFrame {
public:
    FocusRing(const QColor& accent, QWidget* parent) : QFocusFrame(parent), m_accent(accent) {
        setObjectName(QStringLiteral("tarnFocusRing"));
    }
    void setAccent(const QColor& accent) {
        m_accent = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!widget())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double inset = kRingWidth / 2;
        const QRectF ring = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(m_accent, kRingWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(glassShape(ring, std::min(kRingRadius, ring.height() / 2)));
    }

private:
    QColor m_accent;
};

// A control that takes typing shows its ring however it got the focus; any
// other control only when the keyboard brought the focus to it, so a click
// on a button leaves no ring behind.
bool takesTyping(const QWidget* widget) {
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly();
    if (const auto* box = qobject_cast<const QComboBox*>(widget))
        return box->isEditable();
    return false;
}

// Watches the focus of the whole application and lays the one ring around
// the control that has it.
class FocusRingController final : public QObject {
public:
    explicit FocusRingController(const QColor& accent) : QObject(qApp), m_accent(accent) {
        setObjectName(QStringLiteral("tarnFocusRingController"));
        qApp->installEventFilter(this);
    }

    void setAccent(const QColor& accent) {
        m_accent = accent;
        if (m_ring)
            m_ring->setAccent(accent);
    }

    QWidget* target() const { return m_ring && m_ring->isVisible() ? m_ring->widget() : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (widget != QApplication::focusWidget())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        bool shown = true;
        if (reason == Qt::MouseFocusReason)
            shown = takesTyping(widget);
        else if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            // Focus coming back to a window: the ring comes back as it was,
            // and a field that waits for typing shows it.
            shown = widget == m_lastTarget || takesTyping(widget);
        // A ring inside a popup (a combo box's list) would only frame the
        // popup itself.
        if (widget->window()->windowType() == Qt::Popup || widget->isWindow())
            shown = false;
        follow(shown ? widget : nullptr);
        return false;
    }

private:
    void follow(QWidget* widget) {
        m_lastTarget = widget;
        if (!widget) {
            if (m_ring)
                m_ring->setWidget(nullptr);
            return;
        }
        // The ring lives inside a window and goes with it.
        if (!m_ring)
            m_ring = new FocusRing(m_accent, widget->window());
        m_ring->setWidget(widget);
    }

    QColor m_accent;
    QPointer<FocusRing> m_ring;
    QPointer<QWidget> m_lastTarget;
};

QPointer<FocusRingController>& controller() {
    static QPointer<FocusRingController> instance;
    return instance;
}

void setColour(QPalette& palette, QPalette::ColorRole role, const QColor& colour) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, role, colour);
}

} // namespace

QColor glassPopupGround() {
    return QColor::fromRgb(0x26, 0x2a, 0x3a);
}

QPalette glassPalette(const QColor& accent) {
    namespace tokens = TarnGlassTokens;
    const QColor ground = glassPopupGround();
    // A field lies a little deeper than the ground it stands on; a button
    // a little lighter.
    const QColor field = QColor::fromRgb(0x1d, 0x20, 0x2d);
    const QColor button = QColor::fromRgb(0x33, 0x37, 0x4d);
    const QColor text = qColor(tokens::textPrimary);
    QPalette palette(button, ground);
    for (const auto role : {QPalette::Window, QPalette::ToolTipBase, QPalette::AlternateBase})
        setColour(palette, role, ground);
    setColour(palette, QPalette::Base, field);
    setColour(palette, QPalette::Button, button);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                            QPalette::ToolTipText, QPalette::BrightText})
        setColour(palette, role, text);
    setColour(palette, QPalette::PlaceholderText, qColor(tokens::textMuted));
    setColour(palette, QPalette::Highlight, accent);
    setColour(palette, QPalette::HighlightedText, qColor(tokens::textOnAccent));
    // A link is text: the accent's text form.
    setColour(palette, QPalette::Link, textColor(accent));
    setColour(palette, QPalette::LinkVisited, textColor(accent));
    // Fusion draws its bevels and frames from these.
    setColour(palette, QPalette::Light, button.lighter(130));
    setColour(palette, QPalette::Midlight, button.lighter(115));
    setColour(palette, QPalette::Mid, button.darker(130));
    setColour(palette, QPalette::Dark, ground.darker(150));
    setColour(palette, QPalette::Shadow, QColor(0, 0, 0, 160));
    // Disabled controls fade; they need not stand out, only stay legible.
    const QColor faded = qColor(TarnColor::white(0.40));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                            QPalette::PlaceholderText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, faded);
    for (const auto role : {QPalette::Window, QPalette::ToolTipBase, QPalette::AlternateBase})
        palette.setColor(QPalette::Disabled, role, ground);
    palette.setColor(QPalette::Disabled, QPalette::Base, field);
    palette.setColor(QPalette::Disabled, QPalette::Button, button);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, accent.darker(160));
    return palette;
}

void installGlassStyle(const QColor& accent) {
    if (!dynamic_cast<TarnGlassStyle*>(QApplication::style()))
        QApplication::setStyle(new TarnGlassStyle);
    const QPalette palette = glassPalette(accent);
    QApplication::setPalette(palette);
    // Tooltips keep a palette of their own, taken from the desktop's theme.
    QToolTip::setPalette(palette);
    if (!controller())
        controller() = new FocusRingController(accent);
    else
        controller()->setAccent(accent);
}

QWidget* focusRingTarget() {
    return controller() ? controller()->target() : nullptr;
}

} // namespace tarn
