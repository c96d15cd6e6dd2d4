#pragma once

// Lays a long text into a read-only QPlainTextEdit a piece at a time: the
// first piece (more than a screenful) at once, the others one per event-loop
// turn. A QTextDocument makes one block per line, so a body of hundreds of
// thousands of lines would otherwise hold the window for seconds. Each piece
// is sized from the time the pieces before it took, so that a turn stays
// within turnBudgetMs whatever the machine and the text; it is cut after a
// line break where the text has one. A line longer than a piece is cut
// inside, and laid out in the display pieces of PaneText: a long line laid
// out whole, or appended to in parts, holds the window for a time that grows
// with the square of its length. The text is kept as the UTF-8 it came in
// and each piece converted as it is laid out: converting a body of a hundred
// megabytes at once would hold the window for a tenth of a second and its
// memory twice over. A new text (or clear()) stops the feeding of the old
// one.
//
// Threads: the GUI thread.

#include "QuillerApp/Views/Shared/PaneText.h"
#include "QuillerCore/Models/SharedText.h"

#include <QObject>
#include <QTimer>
#include <cstddef>
#include <vector>

class QPlainTextEdit;
class QTextDocument;

namespace quiller {

class PiecewiseTextFeeder final : public QObject {
    Q_OBJECT
public:
    // Sizes of the pieces in bytes of UTF-8.
    static constexpr std::size_t firstPiece = 16 * 1024;
    static constexpr std::size_t smallestPiece = 2 * 1024;
    static constexpr std::size_t largestPiece = 1024 * 1024;
    // Time one later piece should take to lay out: a turn also paints and
    // takes the user's own events, and should stay within 30 ms on a busy
    // machine too.
    static constexpr double turnBudgetMs = 8;

    // Documents of this many blocks or characters or more are not torn down at once when a
    // new text replaces them, but emptied in steps, in the turns the new text
    // leaves free.
    static constexpr int retireAtOnceBelowBlocks = 20'000;
    static constexpr int retireAtOnceBelowCharacters = 1 << 20;

    explicit PiecewiseTextFeeder(QPlainTextEdit* target);
    ~PiecewiseTextFeeder() override;

    // Valid UTF-8; shared, so a response's text is never copied to be shown.
    // `first` bytes of it are laid out at once, for a pane that measures
    // its text before the turn ends.
    void setText(SharedText text, std::size_t first = firstPiece);
    void clear();
    // Whether part of the text still waits to be laid out.
    bool isFeeding() const { return m_from < m_pending.size(); }

private:
    void append(std::size_t length);
    // Where a piece of about `length` bytes from m_from ends.
    std::size_t pieceEnd(std::size_t length) const;
    // Drops the layouts of the blocks from `lastBefore` back that are below
    // the view, laid out while they were the end of the text.
    void forgetLayoutsBelowView(int lastBefore);

    QPlainTextEdit* m_target;
    SharedText m_pending;
    std::size_t m_from = 0;
    PaneLineCutter m_cutter;
    // Hands the pane an empty document like `old` and keeps `old` to empty.
    void retire(QTextDocument* old);
    void retireSome();

    QTimer m_timer;
    std::size_t m_nextPiece = 0;
    // Replaced documents still to be emptied, owned here.
    std::vector<QTextDocument*> m_retired;
};

} // namespace quiller
