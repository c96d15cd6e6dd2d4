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
// A line break the user types or pastes is a hard one. Where the user
// types, the block is split at the ends of the lines Qt laid out, so that it
// holds a line or two of the screen and looks as before.
//
// The editor keeps the text it stands for beside the document, and an undo
// history of its own in the user's steps (TextEditHistory): the document's
// history would take back the editor's layout work as well, and bring back
// blocks whose breaks no longer tell how the text reads. Showing a text
// (setText, loadText) starts the history afresh.
//
// A paste, an undo or a redo of more than largePasteLength, and a large text
// shown, are laid into the document over several turns of the event loop, a
// few milliseconds at a time; the text itself, and what is reported, take the
// change at once, so that whatever follows (a switch to another text, a
// send, a quit) finds it whole. Keys pressed meanwhile are held and typed
// once it is in; a new text shown drops them with the rest of the old one.
//
// Threads: the GUI thread.

#include "QuillerApp/Views/Shared/TextEditHistory.h"
#include "TarnKit/Design/Foundation/Bindings.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QEvent;
class QTextBlock;
class QTimer;

namespace quiller {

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
    // character as typed (non-breaking spaces included), a change being laid
    // in included whole.
    QString text() const;
    // What the document holds, read back from it: text() once nothing is
    // being laid in. For checks of the editor's own bookkeeping.
    QString documentText() const;
    // Shows `text`, changing only the part that differs from text(), so the
    // cursor stays where it can; the change is reported to no one, and the
    // undo history starts afresh. Returns whether anything changed.
    bool setText(const QString& text);
    // Shows the UTF-8 text `utf8` in place of the whole text, as another
    // text than the one edited: reported to no one, with no undo history
    // before it, the caret at its start. Nothing changes where the editor
    // shows that text already. A large text is copied once and converted a
    // part at a time as it goes in.
    void loadText(std::string_view utf8);
    // The same with a text that no one changes while it is shared: a large
    // one is kept until it is in rather than copied, and shown afresh even
    // where the editor shows it already.
    void loadText(std::shared_ptr<const std::string> utf8);
    // Whether text() after setText(`text`), or loadText(`utf8`), is that
    // text itself: it breaks its lines with "\n" alone (and is valid UTF-8).
    static bool showsAsGiven(QStringView text);
    static bool showsAsGiven(std::string_view utf8);
    // Receives each change of the text by the user (typing, paste, cut,
    // drop, undo, redo, input methods), in text() positions, at once.
    void onEdit(std::function<void(const tarn::bindings::TextSplice&)> handler);

    // The caret as a text() position; a selection from `anchor` to
    // `position` (the caret alone where `anchor` is -1). A caret placed,
    // here or by a click, ends a typed run.
    qsizetype caretPosition() const;
    void select(qsizetype position, qsizetype anchor = -1);

    bool canUndo() const { return m_history.canUndo(); }
    bool canRedo() const { return m_history.canRedo(); }
    // For a text that now stands for another: nothing typed before can be
    // undone into it.
    void startHistoryAfresh() { m_history.clear(); }
    // Takes back the user's last step, or makes it again.
    void undoEdit();
    void redoEdit();

    // A large change is being laid into the document; meanwhile input is
    // held and typed once it is in.
    bool isPasting() const { return m_feed != nullptr; }
    // The longest block of the document, in code units: what Qt lays out
    // at once at most.
    int longestBlockLength() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    struct Feed;
    class Action;
    enum class Report { no, yes };

    void documentChanged(int position, int removed, int added);
    // Takes a change of the text into the text the editor stands for, and
    // where it is the user's into the history and to the handler.
    void take(TextChange change);
    // Drops the soft breaks noted and notes those of the document afresh.
    void readSoftBreaks();
    // The number of soft breaks before document position `position`.
    qsizetype softBreaksBefore(qsizetype position) const;
    // The document position of text() position `textPosition`: the last
    // one before any soft break there.
    int documentPosition(qsizetype textPosition) const;
    // The text between two document positions, soft breaks left out.
    QString textBetween(int from, int to) const;
    // Replaces `removed` code units of the text at `position` with `text`,
    // in the document as well, over several turns where `text` is large.
    void replace(qsizetype position, qsizetype removed, const QString& text, Report report);
    // Applies changes given back by the history, caret after the last.
    void applyHistory(const std::vector<TextChange>& changes);
    // Inserts `text` at `cursor`, its long lines cut into pieces.
    static void insertPieces(QTextCursor& cursor, QStringView text);
    // Types `text` at the caret as a key would, its line separators the
    // text's own.
    void typeWithSeparators(const QString& text);
    // Cuts every block between the two positions that is longer than
    // maxBlockLength into pieces, inside the edit block under way.
    void cutLongBlocks(int from, int to);
    // After an edit of the user's: cuts what it made too long.
    void cutAfterEdit();
    // After a key of the user's changed the text: splits the caret's block
    // around the caret's line.
    void splitAroundCaret();
    // Calls `found` with the position of each line separator in `block`
    // that is the text's own.
    static void forEachLiteralSeparator(const QTextBlock& block,
                                        const std::function<void(int)>& found);
    // Lays text()'s part from `textFrom` to `textTo` in place of what lies
    // between two document positions, over several turns.
    void startFeed(int from, int to, qsizetype textFrom, qsizetype textTo, int caretAfter);
    void feedStep();
    // Takes the next slice of the editor's own copy of a text shared with
    // the change that brought it, or the rest where `whole`.
    void copyText(bool whole);
    void endFeed();
    // Stops laying in a change; text() becomes what the document holds.
    void dropFeed();
    // Types the input held while a change was laid in.
    void replayHeldInput();

    std::function<void(const tarn::bindings::TextSplice&)> m_handler;
    // The text the editor stands for, whole; the typed run, if any, joined
    // in first.
    QString& shadow() const;
    qsizetype shadowSize() const { return m_committed.size() + m_typedRun.text.size(); }
    // The text the editor stands for, but for the run being typed: keys
    // typed one after the other join the run, which joins the text when
    // anything else reads or changes it. A key typed near the start of
    // megabytes so moves them once a run, not once a key.
    mutable QString m_committed;
    struct TypedRun {
        qsizetype position = 0;
        QString text;
    };
    mutable TypedRun m_typedRun;
    TextEditHistory m_history;
    // The user's action under way, for the history: its number and kind;
    // a change outside any is an action of its own.
    std::uint64_t m_action = 0;
    int m_actionDepth = 0;
    TextEditHistory::Kind m_actionKind = TextEditHistory::Kind::other;
    // Document positions of the soft breaks, ascending.
    std::vector<int> m_softBreaks;
    // The document's length when it last changed, and whether a change is
    // the editor's own: not reported, not in the history.
    qsizetype m_length = 0;
    bool m_quiet = false;
    // Whether a change of the user's goes into the history (not while one
    // from the history is applied).
    bool m_recording = true;
    // The part of the document the edits since the last cut touched.
    int m_touchedFrom = -1;
    int m_touchedTo = -1;
    std::unique_ptr<Feed> m_feed;
    QTimer* m_nextStep = nullptr;
    // Input that came while a change was laid in, in order.
    std::vector<std::unique_ptr<QEvent>> m_heldInput;
};

} // namespace quiller
