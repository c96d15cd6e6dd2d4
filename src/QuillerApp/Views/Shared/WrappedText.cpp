#include "QuillerApp/Views/Shared/WrappedText.h"

#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <cmath>

namespace quiller {

namespace {

// Beyond this a text is set on several lines rather than ask for more room.
constexpr int kWidestLine = 480;

} // namespace

int layOutAnywhere(QTextLayout& layout, const QFont& font, const QString& text, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font);
    layout.setText(text);
    layout.setCacheEnabled(true);
    double height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

WrappedText::WrappedText(const QFont& font, const QColor& colour, QWidget* parent)
    : QWidget(parent), m_colour(colour) {
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedText::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void WrappedText::setColour(const QColor& colour) {
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

QSize WrappedText::sizeHint() const {
    const QFontMetrics metrics(font());
    const int width = std::min(metrics.horizontalAdvance(m_text) + 1, kWidestLine);
    return {width, heightForWidth(width)};
}

QSize WrappedText::minimumSizeHint() const {
    // A few characters wide: any narrower pane still shows the text whole,
    // on more lines.
    const QFontMetrics metrics(font());
    return {metrics.averageCharWidth() * 4, metrics.height()};
}

int WrappedText::heightForWidth(int width) const {
    QTextLayout layout;
    return std::max(layOutAnywhere(layout, font(), m_text, width), QFontMetrics(font()).height());
}

void WrappedText::paintEvent(QPaintEvent*) {
    QTextLayout layout;
    layOutAnywhere(layout, font(), m_text, width());
    QPainter painter(this);
    painter.setPen(m_colour);
    layout.draw(&painter, QPointF(0, 0));
}

} // namespace quiller
