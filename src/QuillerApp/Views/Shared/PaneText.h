#pragma once

// Text from outside (a body, a server's output, a log) as a read-only pane
// shows it. A text document lays out each line whole, and one line of a
// megabyte holds the window for seconds (the time grows with the square of
// the line's length), so a pane never holds a line longer than `longestLine`
// characters: a longer one is shown in display pieces of that length, each a
// block of its own. Only the layout changes: every block remembers what
// stood before it in the text (nothing for a piece of a long line, "\r\n",
// "\r" or another separator a document turns into a block break), and a
// PaneTextView copies its selection as the text it came from, byte for byte.
//
// Threads: the GUI thread.

#include <QPlainTextEdit>
#include <QString>
#include <QStringView>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace quiller {

inline constexpr qsizetype paneLineLength = 1024;
// A display piece runs on over at most this many combining marks rather than
// part them from their character.
inline constexpr qsizetype paneLineSlack = 32;

// A piece of text ready for a pane's document: every line break, of any kind,
// is one "\n"; `marked` holds the position in `text` of each "\n" that stands
// for something else (nothing, for a break between display pieces), in order.
struct PaneLines {
    QString text;
    std::vector<std::pair<qsizetype, QString>> marked;
};

// Cuts a text that comes in pieces (from the first to the last, each ending
// on a character) into the lines a pane shows: the length of the line under
// way carries over from one piece to the next. A piece must not end between
// "\r" and the "\n" after it.
class PaneLineCutter {
public:
    // `column`: the characters of the line under way before the first piece.
    explicit PaneLineCutter(qsizetype longestLine = paneLineLength, qsizetype column = 0)
        : m_longestLine(longestLine), m_column(column) {}

    PaneLines cut(QStringView piece);
    // For a new text.
    void reset() { m_column = 0; }
    // The next piece opens a new display piece: the block laid out so far is
    // never appended to, which would lay it out again.
    void endDisplayPiece() { m_column = m_longestLine; }

private:
    qsizetype m_longestLine;
    qsizetype m_column;
};

// Inserts the lines at the cursor, marking the blocks that follow anything
// but a plain line break, in one edit (a highlighter sees the marks).
void insertPaneLines(QTextCursor& cursor, const PaneLines& lines);
// The same at the end of `document`.
void appendPaneLines(QTextDocument* document, const PaneLines& lines);

// Replaces the text of a pane by `text` (UTF-8) cut as above, unless it shows
// that text already.
void setPaneText(QPlainTextEdit* pane, std::string_view text);
// The whole text a pane stands for, as UTF-8.
std::string paneText(const QPlainTextEdit* pane);

// Whether the block is a later display piece of a line.
bool continuesLine(const QTextBlock& block);

// The text a document's range stands for, its blocks joined by what stood
// between them in the original: what Copy takes from a selection.
QString paneOriginalText(const QTextDocument* document, int from, int to);
QString paneOriginalText(const QTextCursor& selection);

// A read-only pane whose Copy (and drag) gives the original text of its
// selection, not the display pieces. A text the user edits is a
// PiecedTextEdit's, whatever its size.
class PaneTextView final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit PaneTextView(QWidget* parent = nullptr);

protected:
    QMimeData* createMimeDataFromSelection() const override;
};

} // namespace quiller
