#include "QuillerApp/Views/Shared/UserTextLabel.h"

#include "QuillerApp/Views/Shared/ViewParts.h"
#include "QuillerApp/Views/Shared/WrappedText.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>

namespace quiller {

namespace {

// Beyond this a wrapping text is set on several lines rather than ask for
// more room.
constexpr int kWidestLine = 480;
// A tooltip line holds this many characters at most: a tooltip does not wrap
// inside a word, and a token would make it wider than the screen.
constexpr qsizetype kTipLineLength = 100;

// The whole text as a tooltip, read as plain text whatever it holds.
QString wholeTextTip(const QString& text) {
    QStringList lines;
    for (qsizetype at = 0; at < text.size(); at += kTipLineLength)
        lines.push_back(text.mid(at, kTipLineLength).toHtmlEscaped());
    return QStringLiteral("<qt>") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</qt>");
}

} // namespace

UserTextLabel::UserTextLabel(Fit fit, const QFont& font, const QColor& colour, QWidget* parent)
    : QLabel(parent), m_fit(fit) {
    setTextFormat(Qt::PlainText);
    setFont(font);
    setTextColour(this, colour);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(fit == Fit::wraps);
    setSizePolicy(policy);
}

QString UserTextLabel::oneLine() const {
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

bool UserTextLabel::isElided() const {
    if (m_fit != Fit::elides)
        return false;
    return QFontMetrics(font()).horizontalAdvance(oneLine()) > contentsRect().width();
}

QSize UserTextLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const int extra = margins.left() + margins.right();
    if (m_fit == Fit::elides)
        return {std::min(metrics.horizontalAdvance(oneLine()) + 1, kWidestLine) + extra,
                metrics.height() + margins.top() + margins.bottom()};
    const int width = std::min(metrics.horizontalAdvance(text()) + 1, kWidestLine) + extra;
    return {width, heightForWidth(width)};
}

QSize UserTextLabel::minimumSizeHint() const {
    // A few characters wide: a narrower place shows the text on more lines,
    // or cut with its ellipsis.
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    return {std::min(metrics.averageCharWidth() * 4, sizeHint().width()) + margins.left() +
                margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

int UserTextLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int lineHeight = QFontMetrics(font()).height();
    if (m_fit == Fit::elides)
        return lineHeight + margins.top() + margins.bottom();
    QTextLayout layout;
    return std::max(
               layOutAnywhere(layout, font(), text(), width - margins.left() - margins.right()),
               lineHeight) +
           margins.top() + margins.bottom();
}

bool UserTextLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && isElided()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), wholeTextTip(text()),
                           this);
        return true;
    }
    return QLabel::event(event);
}

void UserTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.setFont(font());
    const QRect area = contentsRect();
    if (m_fit == Fit::elides) {
        const QString shown =
            QFontMetrics(font()).elidedText(oneLine(), Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        return;
    }
    QTextLayout layout;
    const int height = layOutAnywhere(layout, font(), text(), area.width());
    // Centred in a row that something beside it made taller.
    const int top = area.top() + std::max(0, (area.height() - height) / 2);
    layout.draw(&painter, QPointF(area.left(), top));
}

void UserTextLabel::contextMenuEvent(QContextMenuEvent* event) {
    if (m_fit != Fit::elides || text().isEmpty()) {
        QLabel::contextMenuEvent(event);
        return;
    }
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString whole = text();
    menu->addAction(viewText("Copy", "Kopyala", m_language),
                    [whole] { QGuiApplication::clipboard()->setText(whole); });
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace quiller
