#pragma once

// A plain-text editor for texts of any line length. Qt lays out a block of
// its document whole, on every change of the block and on every paint of the
// caret in it, so one line of a few hundred kilobytes costs seconds per
// keystroke while the same text on many lines costs nothing. This editor
// shows a line longer than pieceLength as several blocks, its display pieces,
// joined by soft breaks: block separators that stand for no character of the
// text. Only the display has them: text(), every edit reported, what is
// copied or dragged out leave them out, so a long line only wraps at its
// piece ends as well.
//
// Short lines go the other way: Qt spends as much on a block as on a
// hundred characters, so a text of many short lines is shown with as many of
// them in one block as fit in joinLength, joined by line separators (U+2028),
// which Qt lays out as line ends. A line separator that is part of the text
// itself carries a property in its character format and stays one.
//
// A block that ends in a soft break carries a property in its block format,
// which the document's undo history keeps with the block, so undo and redo
// bring a soft break back as soft. A line break the user types or pastes is a hard
// one. Where the user types, the block is split at the ends of the lines Qt
// laid out, so that it holds a line or two of the screen and looks as
// before.
//
// A paste of more than largePasteLength is applied over several turns of the
// event loop, a few milliseconds at a time, as one step of the undo history;
// keys pressed meanwhile are held and typed once it is in.
//
// Threads: the GUI thread.

#include "TarnKit/Design/Foundation/Bindings.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QEvent;
class QTextBlock;
class QTimer;

namespace quiller::workbench {

class PiecedTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    // Long lines are cut into pieces of about pieceLength UTF-16 code units
    // and short lines share a block up to joinLength; a block that editing
    // makes longer than maxBlockLength is cut again. A piece is a few lines
    // of the screen: a key typed into its first line moves all of them.
    static constexpr int pieceLength = 512;
    static constexpr int joinLength = 2048;
    static constexpr int maxBlockLength = 2 * joinLength;
    // Qt lays out and repaints the block a key lands in whole, so a block
    // that a key has changed is split where its lines of the screen break,
    // once it shows more than typingLines of them: the caret's line and the
    // one after it make a block of their own, and the keys that follow cost
    // what two lines cost, whatever the block and the text hold.
    static constexpr int typingLines = 4;
    // A paste of more code units than this is applied over several turns,
    // each taking about pasteStepMilliseconds.
    static constexpr qsizetype largePasteLength = 128 * 1024;
    static constexpr int pasteStepMilliseconds = 8;

    explicit PiecedTextEdit(QWidget* parent = nullptr);
    ~PiecedTextEdit() override;

    // The text: line breaks as "\n", soft breaks left out, every other
    // character as typed (non-breaking spaces included).
    QString text() const;
    // Shows `text`, changing only the part that differs from text(), so the
    // cursor and the undo history survive; the change is reported to no one.
    // Where that part is longer than largePasteLength it is applied over
    // several turns, as a large paste is, and the undo history is dropped;
    // text() is the whole text from the start. Returns whether anything
    // changed.
    bool setText(const QString& text);
    // Shows the UTF-8 text `utf8` in place of the whole text, as another
    // text than the one edited: over several turns when it is large, each
    // part converted as it goes in, reported to no one, and with no undo
    // history before it.
    void loadText(std::string utf8);
    // The same with a text that no one changes while it is shared: a large
    // one is kept until it is in rather than copied.
    void loadText(std::shared_ptr<const std::string> utf8);
    // Whether text() after setText(`text`), or loadText(`utf8`), is that
    // text itself: it breaks its lines with "\n" alone (and is valid UTF-8).
    static bool showsAsGiven(QStringView text);
    static bool showsAsGiven(std::string_view utf8);
    // Receives each change of the text by the user (typing, paste, cut,
    // drop, undo, redo, input methods), in text() positions. A change the
    // document cannot account for arrives as a replacement of the whole text.
    void onEdit(std::function<void(const tarn::bindings::TextSplice&)> handler);

    // A large paste, or a large text given to setText, is being applied;
    // meanwhile input is held and typed once it is in.
    bool isPasting() const { return m_paste != nullptr; }
    // The longest block of the document, in code units: what Qt lays out
    // at once at most.
    int longestBlockLength() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    struct Paste;

    void documentChanged(int position, int removed, int added);
    // Drops the soft breaks noted and notes those of the document afresh.
    void readSoftBreaks();
    // The number of soft breaks before document position `position`.
    qsizetype softBreaksBefore(qsizetype position) const;
    // The document position of text() position `textPosition`: the last
    // one before any soft break there.
    int documentPosition(qsizetype textPosition) const;
    // The text between two document positions, soft breaks left out.
    QString textBetween(int from, int to) const;
    // Inserts `text` at `cursor`, its long lines cut into pieces.
    static void insertPieces(QTextCursor& cursor, QStringView text);
    // Cuts every block between the two positions that is longer than
    // maxBlockLength into pieces, inside the edit block under way.
    void cutLongBlocks(int from, int to);
    // After an edit of the user's: cuts what it made too long, as part of
    // that edit's step of the undo history.
    void cutAfterEdit();
    // After a key of the user's changed the text: splits the caret's block
    // around the caret's line, as part of that key's step of the undo history.
    void splitAroundCaret();
    // Calls `found` with the position of each line separator in `block`
    // that is the text's own.
    static void forEachLiteralSeparator(const QTextBlock& block,
                                        const std::function<void(int)>& found);
    void startPaste(QString text);
    // Replaces what lies between two document positions with `text` over
    // several turns, as setText does with a large text.
    void startLoad(int from, int to, QString text);
    void endLoad();
    void pasteStep();
    void finishPaste();
    // Types the input held while a paste or a load was applied.
    void replayHeldInput();

    std::function<void(const tarn::bindings::TextSplice&)> m_handler;
    // Document positions of the soft breaks, ascending.
    std::vector<int> m_softBreaks;
    // The document's length when it last changed, and whether a change is
    // ours alone (not reported).
    qsizetype m_length = 0;
    bool m_quiet = false;
    // The part of the document the edits since the last cut touched.
    int m_touchedFrom = -1;
    int m_touchedTo = -1;
    std::unique_ptr<Paste> m_paste;
    QTimer* m_nextStep = nullptr;
    // Input that came while a paste was being applied, in order.
    std::vector<std::unique_ptr<QEvent>> m_heldInput;
};

} // namespace quiller::workbench
