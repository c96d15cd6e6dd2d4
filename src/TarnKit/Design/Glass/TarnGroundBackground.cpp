#include "TarnKit/Design/Glass/TarnGroundBackground.h"

#include "TarnKit/Design/Glass/TarnGlassPainting.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <algorithm>

namespace tarn {

TarnGroundBackground::TarnGroundBackground(TarnProductPalette palette, QWidget* host)
    : QWidget(host), m_palette(palette) {
    letClicksThroughUnlessHolding();
    if (host) {
        setGeometry(host->rect());
        lower();
        host->installEventFilter(this);
    }
}

bool TarnGroundBackground::event(QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::ChildAdded || type == QEvent::ChildPolished || type == QEvent::ChildRemoved)
        letClicksThroughUnlessHolding();
    return QWidget::event(event);
}

bool TarnGroundBackground::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TarnGroundBackground::letClicksThroughUnlessHolding() {
    const QObjectList& children = this->children();
    const bool holdsWidget =
        std::any_of(children.begin(), children.end(),
                    [](const QObject* child) { return child->isWidgetType(); });
    setAttribute(Qt::WA_TransparentForMouseEvents, !holdsWidget);
}

void TarnGroundBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF area = rect();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QPointF topLeading = rightToLeft ? area.topRight() : area.topLeft();
    const QPointF bottomTrailing = rightToLeft ? area.bottomLeft() : area.bottomRight();

    const TarnGroundStops stops = productpalette::groundStops(m_palette);
    QLinearGradient ground(topLeading, bottomTrailing);
    ground.setColorAt(0, qColor(stops.topLeft));
    ground.setColorAt(0.5, qColor(stops.middle));
    ground.setColorAt(1, qColor(stops.bottomRight));
    painter.fillRect(area, ground);

    // Full strength within 20 points of the corner, nothing beyond 520.
    QRadialGradient glow(topLeading, 520, topLeading, 20);
    glow.setColorAt(0, qColor(TarnColor::white(0.09)));
    glow.setColorAt(1, qColor(TarnColor::white(0)));
    painter.fillRect(area, glow);
}

} // namespace tarn
