#include "QuillerApp/Views/Workbench/PiecewiseTextFeeder.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>

namespace quiller::workbench {

PiecewiseTextFeeder::PiecewiseTextFeeder(QPlainTextEdit* target)
    : QObject(target), m_target(target) {
    // A timer, not a queued call: the event loop then lets a waiting paint,
    // input event or other timer in between two pieces, where queued calls
    // may follow each other in one turn.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { append(m_nextPiece); });
}

void PiecewiseTextFeeder::clear() {
    m_timer.stop();
    m_pending = QString();
    m_from = 0;
    m_target->clear();
}

void PiecewiseTextFeeder::setText(QString text) {
    clear();
    m_pending = std::move(text);
    if (!m_pending.isEmpty())
        append(firstPiece);
}

qsizetype PiecewiseTextFeeder::pieceEnd(qsizetype length) const {
    const qsizetype end = m_from + length;
    if (end >= m_pending.size())
        return m_pending.size();
    // The last line break inside the piece; the next piece starts with it and
    // so opens a new block. A line longer than a piece goes whole.
    const qsizetype lastBreak = m_pending.lastIndexOf(QLatin1Char('\n'), end);
    if (lastBreak > m_from)
        return lastBreak;
    const qsizetype nextBreak = m_pending.indexOf(QLatin1Char('\n'), end);
    return nextBreak < 0 ? m_pending.size() : nextBreak;
}

void PiecewiseTextFeeder::append(qsizetype length) {
    const qsizetype end = pieceEnd(length);
    QElapsedTimer clock;
    clock.start();
    const QStringView piece = QStringView(m_pending).mid(m_from, end - m_from);
    if (m_from == 0) {
        m_target->setPlainText(piece.toString());
    } else {
        QTextCursor cursor(m_target->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(piece.toString());
    }
    const double tookMs = std::max(static_cast<double>(clock.nsecsElapsed()) / 1e6, 0.01);
    m_from = end;
    if (m_from >= m_pending.size()) {
        m_pending = QString();
        m_from = 0;
        return;
    }
    // As many units as this piece laid out in the budget, growing by at most
    // half per turn, as one quick piece is no promise for the next.
    const auto laidOut = static_cast<double>(piece.size());
    const auto next = static_cast<qsizetype>(
        std::min(laidOut * turnBudgetMs / tookMs, std::max(laidOut * 1.5, 1.0 * smallestPiece)));
    m_nextPiece = std::clamp(next, smallestPiece, largestPiece);
    m_timer.start();
}

} // namespace quiller::workbench
