#include "QuillerApp/Views/Shared/PiecewiseTextFeeder.h"

#include "QuillerApp/Views/Shared/PaneText.h"

#include <QElapsedTimer>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPoint>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>

namespace quiller {

// Blocks of a replaced document removed in one step, a few milliseconds.
constexpr int kRetireStep = 1000;
// Characters of a replaced document removed in one step, at most.
constexpr int kRetireCharacters = 100'000;

PiecewiseTextFeeder::PiecewiseTextFeeder(QPlainTextEdit* target)
    : QObject(target), m_target(target) {
    // A timer, not a queued call: the event loop then lets a waiting paint,
    // input event or other timer in between two pieces, where queued calls
    // may follow each other in one turn.
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    // One timer for both kinds of work, so that a turn does one or the other:
    // the event loop fires all timers that are due in the same turn.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (isFeeding())
            append(m_nextPiece);
        else
            retireSome();
        if (isFeeding() || !m_retired.empty())
            m_timer.start();
    });
}

PiecewiseTextFeeder::~PiecewiseTextFeeder() {
    qDeleteAll(m_retired);
}

void PiecewiseTextFeeder::clear() {
    m_timer.stop();
    m_pending = SharedText();
    m_from = 0;
    QTextDocument* old = m_target->document();
    // A long line makes few blocks of many characters: both count.
    if (old->blockCount() < retireAtOnceBelowBlocks &&
        old->characterCount() < retireAtOnceBelowCharacters) {
        m_target->clear();
    } else {
        retire(old);
    }
    if (!m_retired.empty())
        m_timer.start();
}

void PiecewiseTextFeeder::retire(QTextDocument* old) {
    // Tearing down hundreds of thousands of blocks holds the window for tens
    // of milliseconds: the pane gets an empty document like the old one at
    // once, and the old one is emptied a piece per turn.
    auto* fresh = new QTextDocument(m_target);
    fresh->setDocumentLayout(new QPlainTextDocumentLayout(fresh));
    fresh->setDefaultFont(old->defaultFont());
    fresh->setDefaultTextOption(old->defaultTextOption());
    fresh->setDocumentMargin(old->documentMargin());
    fresh->setUndoRedoEnabled(old->isUndoRedoEnabled());
    // What works on the document (a highlighter) moves with it.
    for (auto* highlighter : old->findChildren<QSyntaxHighlighter*>(Qt::FindDirectChildrenOnly)) {
        highlighter->setParent(fresh);
        highlighter->setDocument(fresh);
    }
    old->setParent(this);
    m_target->setDocument(fresh);
    m_retired.push_back(old);
}

void PiecewiseTextFeeder::retireSome() {
    QElapsedTimer clock;
    clock.start();
    while (!m_retired.empty() && static_cast<double>(clock.elapsed()) < turnBudgetMs) {
        QTextDocument* document = m_retired.back();
        // About the same number of characters per step, whatever the length
        // of the lines.
        const int averageBlock = std::max(1, document->characterCount() / document->blockCount());
        const int step = std::clamp(kRetireCharacters / averageBlock, 16, kRetireStep);
        if (document->blockCount() <= step) {
            delete document;
            m_retired.pop_back();
            continue;
        }
        QTextCursor cursor(document);
        cursor.movePosition(QTextCursor::End);
        cursor.setPosition(document->findBlockByNumber(document->blockCount() - step).position(),
                           QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
}

void PiecewiseTextFeeder::setText(SharedText text, std::size_t first) {
    clear();
    m_cutter.reset();
    m_pending = std::move(text);
    if (isFeeding())
        append(first);
    if (isFeeding())
        m_timer.start();
}

std::size_t PiecewiseTextFeeder::pieceEnd(std::size_t length) const {
    const std::string_view text = m_pending;
    if (length >= text.size() - m_from)
        return text.size();
    std::size_t end = m_from + length;
    // At the last line break inside the piece, which the next piece then
    // opens with; a "\r\n" stays whole.
    // Searched within the piece only: a line of megabytes would otherwise be
    // searched whole for every piece.
    std::size_t lastBreak = text.substr(m_from, length + 1).rfind('\n');
    if (lastBreak != std::string_view::npos && lastBreak > 0) {
        lastBreak += m_from;
        if (text[lastBreak - 1] != '\r')
            return lastBreak;
        return lastBreak - 1 > m_from ? lastBreak - 1 : lastBreak + 1;
    }
    // Inside a line longer than the piece, which goes on in the next piece's
    // display pieces: never inside a character.
    while (end > m_from + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

void PiecewiseTextFeeder::forgetLayoutsBelowView(int lastBefore) {
    // A plain text edit lays out the last screenful of its document whenever
    // the document grows, to size its scroll bar. Once more text follows,
    // those blocks are out of view for good and would keep their layouts: a
    // screenful per piece, anywhere in the text, however long.
    const int lastInView =
        m_target->cursorForPosition(QPoint(0, m_target->viewport()->height() - 1)).blockNumber();
    for (QTextBlock block = m_target->document()->findBlockByNumber(lastBefore);
         block.isValid() && block.blockNumber() > lastInView; block = block.previous()) {
        // The block the piece went on from was laid out anew by the edit, if
        // at all; the laid-out ones end where a block before it is not.
        if (block.layout()->lineCount() == 0 && block.blockNumber() < lastBefore)
            break;
        block.clearLayout();
    }
}

void PiecewiseTextFeeder::append(std::size_t length) {
    const std::size_t end = pieceEnd(length);
    QElapsedTimer clock;
    clock.start();
    const std::size_t pieceBytes = end - m_from;
    const QString piece =
        QString::fromUtf8(m_pending.data() + m_from, static_cast<qsizetype>(pieceBytes));
    const int lastBefore = m_target->document()->blockCount() - 1;
    appendPaneLines(m_target->document(), m_cutter.cut(piece));
    forgetLayoutsBelowView(lastBefore);
    const std::string_view text = m_pending;
    if (end < text.size() && text[end] != '\n' && text[end] != '\r' && text[end - 1] != '\n')
        m_cutter.endDisplayPiece();
    const double tookMs = std::max(static_cast<double>(clock.nsecsElapsed()) / 1e6, 0.01);
    m_from = end;
    if (!isFeeding()) {
        m_pending = SharedText();
        m_from = 0;
        return;
    }
    // As many bytes as this piece laid out in the budget, growing by at most
    // half per turn, as one quick piece is no promise for the next.
    const auto laidOut = static_cast<double>(pieceBytes);
    const double next =
        std::min(laidOut * turnBudgetMs / tookMs, std::max(laidOut * 1.5, 1.0 * smallestPiece));
    m_nextPiece = std::clamp(static_cast<std::size_t>(next), smallestPiece, largestPiece);
}

} // namespace quiller
