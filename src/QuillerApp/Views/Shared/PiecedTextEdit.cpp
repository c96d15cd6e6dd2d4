#include "QuillerApp/Views/Shared/PiecedTextEdit.h"

#include "QuillerApp/Views/Shared/PiecedTextBreaks.h"
#include "TarnKit/Text/UnicodeText.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quiller {

using namespace pieced;

namespace {

using Kind = TextEditHistory::Kind;

// What a key does to the text, for the undo history.
Kind kindOf(const QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) &&
        modifiers == Qt::NoModifier)
        return Kind::deleting;
    const QString text = event->text();
    if (text.isEmpty() || (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) != 0 ||
        std::any_of(text.begin(), text.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return Kind::other;
    return Kind::typing;
}

} // namespace

struct PiecedTextEdit::Feed {
    // text() from `next` to `end` is still to be laid in at `cursor`.
    qsizetype next = 0;
    qsizetype end = 0;
    QTextCursor cursor;
    QCursor pointer;
    // Where the caret goes once the change is in: a document position, or
    // -1 for the end of what was laid in.
    int caret = -1;
    // A text shown whole from UTF-8 is converted a part at a time as it
    // goes in, and the text the editor stands for grows with the document:
    // converting megabytes at once would hold the window. `utf8Owner` keeps
    // it, and may be shared with others that never change it.
    std::shared_ptr<const std::string> utf8Owner;
    std::string_view utf8;
    std::size_t utf8Next = 0;
    // A text that came whole (a paste over all of it, say) is shared with
    // the change that brought it, which the history keeps: the first key
    // after it would copy it whole, megabytes in one turn. The editor's
    // own copy is made here a slice per step instead, while keys wait.
    bool copying = false;
    QString copy;

    bool done() const { return next == end && utf8Next == utf8.size(); }
    // The next part of utf8, never ending inside a character nor between a
    // carriage return and its line feed.
    std::string_view nextPart() {
        constexpr std::size_t partBytes = 64 * 1024;
        std::size_t partEnd = std::min(utf8.size(), utf8Next + partBytes);
        while (partEnd < utf8.size() && (static_cast<unsigned char>(utf8[partEnd]) & 0xC0) == 0x80)
            ++partEnd;
        if (partEnd < utf8.size() && utf8[partEnd] == '\n' && utf8[partEnd - 1] == '\r')
            ++partEnd;
        const std::string_view part = utf8.substr(utf8Next, partEnd - utf8Next);
        utf8Next = partEnd;
        return part;
    }
};

// Marks the edits of one action of the user's, which make one step of the
// undo history.
class PiecedTextEdit::Action {
public:
    Action(PiecedTextEdit& editor, Kind kind) : m_editor(editor) {
        if (m_editor.m_actionDepth++ == 0) {
            ++m_editor.m_action;
            m_editor.m_actionKind = kind;
        }
    }
    ~Action() { --m_editor.m_actionDepth; }
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;

private:
    PiecedTextEdit& m_editor;
};

PiecedTextEdit::PiecedTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    // The history is the editor's own (see above); the document's would
    // also keep every block the editor split or joined.
    document()->setUndoRedoEnabled(false);
    m_length = document()->characterCount() - 1;
    connect(document(), &QTextDocument::contentsChange, this, &PiecedTextEdit::documentChanged);
    // One timer, so that a change that gives way to another leaves no step
    // of its own behind.
    m_nextStep = new QTimer(this);
    m_nextStep->setSingleShot(true);
    m_nextStep->setInterval(0);
    connect(m_nextStep, &QTimer::timeout, this, &PiecedTextEdit::feedStep);
    // A caret placed (by a click, or by the application) ends a typed run;
    // one that moves with the user's own edit does not.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (m_actionDepth == 0)
            m_history.endRun();
    });
}

PiecedTextEdit::~PiecedTextEdit() = default;

void PiecedTextEdit::onEdit(std::function<void(const tarn::bindings::TextSplice&)> handler) {
    m_handler = std::move(handler);
}

QString PiecedTextEdit::text() const {
    if (!m_feed || m_feed->utf8Next == m_feed->utf8.size())
        return shadow();
    // A text shown from UTF-8 and still going in: what it will be.
    const std::string_view rest = m_feed->utf8.substr(m_feed->utf8Next);
    return shadow() + normalizedLineBreaks(
                          QString::fromUtf8(rest.data(), static_cast<qsizetype>(rest.size())));
}

QString PiecedTextEdit::documentText() const {
    return textBetween(0, static_cast<int>(m_length));
}

bool PiecedTextEdit::showsAsGiven(QStringView text) {
    return firstOtherLineBreak(text) == text.size();
}

bool PiecedTextEdit::showsAsGiven(std::string_view utf8) {
    // Carriage returns, U+2029, U+FDD0 and U+FDD1 break a line as "\n"
    // does; invalid UTF-8 is replaced.
    return utf8.find('\r') == std::string_view::npos &&
           utf8.find("\xE2\x80\xA9") == std::string_view::npos &&
           utf8.find("\xEF\xB7\x90") == std::string_view::npos &&
           utf8.find("\xEF\xB7\x91") == std::string_view::npos && tarn::text::isValidUTF8(utf8);
}

qsizetype PiecedTextEdit::softBreaksBefore(qsizetype position) const {
    return std::lower_bound(m_softBreaks.begin(), m_softBreaks.end(), position) -
           m_softBreaks.begin();
}

int PiecedTextEdit::documentPosition(qsizetype textPosition) const {
    // The soft break at index i stands at text position m_softBreaks[i] - i,
    // which never falls as i grows.
    qsizetype low = 0;
    auto high = static_cast<qsizetype>(m_softBreaks.size());
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (m_softBreaks[static_cast<std::size_t>(middle)] - middle < textPosition)
            low = middle + 1;
        else
            high = middle;
    }
    return static_cast<int>(textPosition + low);
}

qsizetype PiecedTextEdit::caretPosition() const {
    const int position = textCursor().position();
    return position - softBreaksBefore(position);
}

void PiecedTextEdit::select(qsizetype position, qsizetype anchor) {
    QTextCursor cursor = textCursor();
    cursor.setPosition(documentPosition(anchor < 0 ? position : anchor));
    cursor.setPosition(documentPosition(position), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    m_history.endRun();
}

void PiecedTextEdit::documentChanged(int position, int removed, int added) {
    const qsizetype before = m_length;
    // Without the paragraph separator that closes every document.
    const qsizetype after = document()->characterCount() - 1;
    m_length = after;
    // The document may count that closing separator on both sides.
    const qsizetype over = std::max<qsizetype>(0, qsizetype{position} + added - after);
    const qsizetype inserted = added - over;
    const qsizetype gone = removed - over;
    const auto takeWhole = [&] {
        // A change the document cannot account for: the text becomes what
        // the document holds, by the least change that makes it so.
        if (m_feed)
            return;
        const tarn::bindings::TextSplice splice =
            tarn::bindings::spliceBetween(shadow(), textBetween(0, static_cast<int>(after)));
        take({splice.position, shadow().mid(splice.position, splice.removed), splice.inserted});
    };
    if (position < 0 || inserted < 0 || gone < 0 || position + gone > before ||
        before - gone + inserted != after) {
        readSoftBreaks();
        m_touchedFrom = 0;
        m_touchedTo = static_cast<int>(after);
        takeWhole();
        return;
    }

    // The soft breaks in the part removed go; those after it move.
    const auto first = std::lower_bound(m_softBreaks.begin(), m_softBreaks.end(), position);
    const auto last = std::lower_bound(first, m_softBreaks.end(), position + gone);
    const qsizetype softGone = last - first;
    const qsizetype index = first - m_softBreaks.begin();
    m_softBreaks.erase(first, last);
    const auto shift = static_cast<int>(inserted - gone);
    for (auto soft = m_softBreaks.begin() + index; soft != m_softBreaks.end(); ++soft)
        *soft += shift;
    // Those in the part inserted are read from the blocks they begin.
    if (inserted > 0) {
        std::vector<int> found;
        for (QTextBlock block = document()->findBlock(position);
             block.isValid() && block.next().isValid(); block = block.next()) {
            const int separator = block.position() + block.length() - 1;
            if (separator >= position + inserted)
                break;
            if (endsInSoftBreak(block))
                found.push_back(separator);
        }
        m_softBreaks.insert(m_softBreaks.begin() + index, found.begin(), found.end());
    }

    if (m_touchedFrom < 0) {
        m_touchedFrom = position;
        m_touchedTo = static_cast<int>(position + inserted);
    } else {
        if (m_touchedTo > position)
            m_touchedTo = std::max(position, static_cast<int>(m_touchedTo + shift));
        m_touchedFrom = std::min(m_touchedFrom, position);
        m_touchedTo = std::max(m_touchedTo, static_cast<int>(position + inserted));
    }

    // While a change is laid in, the text holds it already.
    if (m_feed)
        return;
    const qsizetype textPosition = position - index;
    const qsizetype textRemoved = gone - softGone;
    if (textPosition + textRemoved > shadowSize()) {
        takeWhole();
        return;
    }
    QString text =
        inserted > 0 ? textBetween(position, static_cast<int>(position + inserted)) : QString();
    // A soft break alone came or went, a block was split or joined where the
    // lines are shown alike, or a format changed: the text is as it was.
    if (textRemoved == text.size() &&
        (textRemoved == 0 || QStringView(shadow()).sliced(textPosition, textRemoved) == text))
        return;
    // A key typed reads nothing of the text: see m_typedRun.
    QString removedText = textRemoved > 0 ? shadow().mid(textPosition, textRemoved) : QString();
    take({textPosition, std::move(removedText), std::move(text)});
}

QString& PiecedTextEdit::shadow() const {
    if (!m_typedRun.text.isEmpty()) {
        m_committed.insert(m_typedRun.position, m_typedRun.text);
        m_typedRun = {};
    }
    return m_committed;
}

void PiecedTextEdit::take(TextChange change) {
    // A key, or an input method's word, where the run typed so far ends.
    constexpr qsizetype typedLength = 16;
    constexpr qsizetype runLength = qsizetype{1} << 16;
    const bool typed = change.removed.isEmpty() && !change.inserted.isEmpty() &&
                       change.inserted.size() <= typedLength && !m_feed;
    if (typed && m_typedRun.text.isEmpty()) {
        m_typedRun.position = change.position;
        m_typedRun.text = change.inserted;
    } else if (typed && m_typedRun.text.size() < runLength &&
               change.position == m_typedRun.position + m_typedRun.text.size()) {
        m_typedRun.text += change.inserted;
    } else if (change.position == 0 && change.removed.size() == shadowSize()) {
        // Shared with the change rather than copied: a text of megabytes,
        // pasted over the whole text as a sheet opens with it selected.
        m_typedRun = {};
        m_committed = change.inserted;
    } else {
        shadow().replace(change.position, change.removed.size(), change.inserted);
    }
    if (m_quiet)
        return;
    if (m_recording) {
        const bool inAction = m_actionDepth > 0;
        m_history.record(change, inAction ? m_action : ++m_action,
                         inAction ? m_actionKind : Kind::other);
    }
    if (m_handler)
        m_handler({change.position, change.removed.size(), change.inserted});
}

void PiecedTextEdit::replace(qsizetype position, qsizetype removed, const QString& text,
                             Report report) {
    const int from = documentPosition(position);
    const int to = documentPosition(position + removed);
    const bool quiet = std::exchange(m_quiet, report == Report::no);
    if (text.size() > largePasteLength) {
        // The text takes the change at once; the document follows.
        take({position, shadow().mid(position, removed), text});
        m_quiet = quiet;
        startFeed(from, to, position, position + text.size(), -1);
        m_feed->copying = shadow().constData() == text.constData();
        return;
    }
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    insertPieces(cursor, text);
    cutLongBlocks(from, cursor.position());
    cursor.endEditBlock();
    m_quiet = quiet;
    cutAfterEdit();
}

bool PiecedTextEdit::setText(const QString& text) {
    const QString wanted = normalizedLineBreaks(text);
    if (wanted == this->text())
        return false;
    // A change still being laid in gives way to this text, from what the
    // document holds so far.
    if (m_feed)
        dropFeed();
    m_history.clear();
    if (wanted == shadow())
        return true;
    const tarn::bindings::TextSplice splice = tarn::bindings::spliceBetween(shadow(), wanted);
    const int caret = textCursor().position();
    replace(splice.position, splice.removed, splice.inserted, Report::no);
    // Laid in over several turns, the text leaves the caret before it.
    if (m_feed)
        m_feed->caret = std::min(caret, m_feed->cursor.position());
    return true;
}

void PiecedTextEdit::loadText(std::string_view utf8) {
    if (utf8.size() > static_cast<std::size_t>(largePasteLength)) {
        loadText(std::make_shared<const std::string>(utf8));
        return;
    }
    const QString wanted =
        normalizedLineBreaks(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    // Shown already: the caret and the history stay.
    if (wanted == text())
        return;
    if (m_feed)
        dropFeed();
    m_history.clear();
    replace(0, shadow().size(), wanted, Report::no);
    // Another text opens at its start, as a page does.
    QTextCursor cursor = textCursor();
    cursor.setPosition(0);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void PiecedTextEdit::loadText(std::shared_ptr<const std::string> utf8) {
    const std::string_view text = utf8 ? std::string_view(*utf8) : std::string_view();
    if (text.size() <= static_cast<std::size_t>(largePasteLength)) {
        loadText(text);
        return;
    }
    if (m_feed)
        dropFeed();
    m_history.clear();
    // The text grows with the document, a part at a time.
    startFeed(0, static_cast<int>(m_length), 0, 0, 0);
    m_typedRun = {};
    m_committed.clear();
    m_feed->utf8 = text;
    m_feed->utf8Owner = std::move(utf8);
}

void PiecedTextEdit::applyHistory(const std::vector<TextChange>& changes) {
    if (changes.empty())
        return;
    const bool recording = std::exchange(m_recording, false);
    for (const TextChange& change : changes) {
        // A change laid in over several turns is in before the next one.
        while (m_feed)
            feedStep();
        if (change.position + change.removed.size() > shadow().size() ||
            QStringView(shadow()).sliced(change.position, change.removed.size()) !=
                change.removed) {
            // Never expected: the history no longer fits the text.
            m_history.clear();
            break;
        }
        replace(change.position, change.removed.size(), change.inserted, Report::yes);
    }
    m_recording = recording;
    if (m_feed)
        return;
    QTextCursor cursor = textCursor();
    cursor.setPosition(documentPosition(changes.back().position + changes.back().inserted.size()));
    setTextCursor(cursor);
    ensureCursorVisible();
}

void PiecedTextEdit::undoEdit() {
    if (m_feed || isReadOnly())
        return;
    applyHistory(m_history.undo());
}

void PiecedTextEdit::redoEdit() {
    if (m_feed || isReadOnly())
        return;
    applyHistory(m_history.redo());
}

void PiecedTextEdit::startFeed(int from, int to, qsizetype textFrom, qsizetype textTo,
                               int caretAfter) {
    m_feed = std::make_unique<Feed>();
    m_feed->next = textFrom;
    m_feed->end = textTo;
    m_feed->caret = caretAfter;
    m_feed->pointer = viewport()->cursor();
    const bool quiet = std::exchange(m_quiet, true);
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    m_quiet = quiet;
    cutAfterEdit();
    m_feed->cursor = cursor;
    // The caret stays before what goes in, so that the view does not follow
    // it down; it goes where it belongs once the change is in.
    QTextCursor caret = textCursor();
    caret.setPosition(std::min(caret.position(), cursor.position()));
    caret.setKeepPositionOnInsert(true);
    setTextCursor(caret);
    viewport()->setCursor(Qt::BusyCursor);
    // The turn that gives the text has converted it already: the first part
    // goes in the next.
    m_nextStep->start();
}

void PiecedTextEdit::feedStep() {
    if (!m_feed)
        return;
    Feed& feed = *m_feed;
    QElapsedTimer clock;
    clock.start();
    copyText(false);
    const bool quiet = std::exchange(m_quiet, true);
    feed.cursor.beginEditBlock();
    const int from = feed.cursor.position();
    // Whole lines or pieces until the step's time is up.
    while (!feed.done() && clock.elapsed() < pasteStepMilliseconds) {
        if (feed.next == feed.end) {
            const std::string_view part = feed.nextPart();
            const QString converted = normalizedLineBreaks(
                QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size())));
            feed.next = shadow().size();
            shadow() += converted;
            feed.end = shadow().size();
        }
        // Read, never written: a text shared with the history or the
        // clipboard would be copied whole by the first write.
        const QStringView text(shadow());
        qsizetype length = std::min<qsizetype>(feed.end - feed.next, 16 * 1024);
        // Never inside a surrogate pair.
        while (feed.next + length < feed.end && text[feed.next + length].isLowSurrogate())
            ++length;
        insertPieces(feed.cursor, text.sliced(feed.next, length));
        feed.next += length;
    }
    cutLongBlocks(from, feed.cursor.position());
    feed.cursor.endEditBlock();
    m_quiet = quiet;
    cutAfterEdit();
    if (!feed.done())
        m_nextStep->start();
    else
        endFeed();
}

void PiecedTextEdit::copyText(bool whole) {
    Feed& feed = *m_feed;
    if (!feed.copying)
        return;
    constexpr qsizetype sliceLength = qsizetype{1} << 20;
    if (feed.copy.isNull())
        // Room for what is typed next, too.
        feed.copy.reserve(shadow().size() + 4096);
    const qsizetype length = whole ? shadow().size() - feed.copy.size()
                                   : std::min(sliceLength, shadow().size() - feed.copy.size());
    feed.copy.append(QStringView(shadow()).sliced(feed.copy.size(), length));
    if (feed.copy.size() < shadow().size())
        return;
    shadow() = std::exchange(feed.copy, QString());
    feed.copying = false;
}

void PiecedTextEdit::endFeed() {
    copyText(true);
    m_nextStep->stop();
    const int caret = m_feed->caret;
    const int end = m_feed->cursor.position();
    viewport()->setCursor(m_feed->pointer);
    m_feed.reset();
    QTextCursor cursor = textCursor();
    cursor.setKeepPositionOnInsert(false);
    cursor.setPosition(caret < 0 ? end : std::min(caret, static_cast<int>(m_length)));
    setTextCursor(cursor);
    ensureCursorVisible();
    replayHeldInput();
}

void PiecedTextEdit::dropFeed() {
    m_nextStep->stop();
    viewport()->setCursor(m_feed->pointer);
    m_feed.reset();
    // Keys meant for the text that gave way go nowhere else.
    m_heldInput.clear();
    QTextCursor cursor = textCursor();
    cursor.setKeepPositionOnInsert(false);
    setTextCursor(cursor);
    shadow() = documentText();
}

void PiecedTextEdit::typeWithSeparators(const QString& text) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const int from = cursor.position();
    insertPieces(cursor, normalizedLineBreaks(text));
    cutLongBlocks(from, cursor.position());
    cursor.endEditBlock();
    cutAfterEdit();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void PiecedTextEdit::keyPressEvent(QKeyEvent* event) {
    if (m_feed) {
        m_heldInput.push_back(std::unique_ptr<QEvent>(event->clone()));
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        if (event->matches(QKeySequence::Undo))
            undoEdit();
        else
            redoEdit();
        event->accept();
        return;
    }
    const bool breaksLine = event->matches(QKeySequence::InsertParagraphSeparator) ||
                            event->matches(QKeySequence::InsertLineSeparator);
    const Action action(*this, breaksLine ? Kind::other : kindOf(event));
    if (!isReadOnly()) {
        QTextCursor cursor = textCursor();
        if (breaksLine) {
            // Qt would give the new break the mark of the block it splits.
            // Shift+Return breaks the line too: a line separator is the
            // text's own only where it came with the text.
            cursor.beginEditBlock();
            cursor.removeSelectedText();
            insertBreak(cursor, BreakKind::hard);
            cursor.endEditBlock();
            setTextCursor(cursor);
            ensureCursorVisible();
            cutAfterEdit();
            event->accept();
            return;
        }
        // A line separator typed is the text's own, as a pasted one is.
        if (kindOf(event) == Kind::typing && event->text().contains(QChar::LineSeparator)) {
            typeWithSeparators(event->text());
            event->accept();
            return;
        }
        // Backspace at the start of a piece, or Delete at its end, removes
        // the character beyond the soft break, as in the line it stands for.
        if (!cursor.hasSelection()) {
            if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
                while (cursor.atBlockStart() && cursor.position() > 0 &&
                       endsInSoftBreak(cursor.block().previous()))
                    cursor.setPosition(cursor.position() - 1);
                setTextCursor(cursor);
            } else if (event->matches(QKeySequence::Delete)) {
                while (cursor.atBlockEnd() && cursor.block().next().isValid() &&
                       endsInSoftBreak(cursor.block()))
                    cursor.setPosition(cursor.position() + 1);
                setTextCursor(cursor);
            }
        }
    }
    const int caret = textCursor().position();
    QPlainTextEdit::keyPressEvent(event);
    const bool changed = m_touchedFrom >= 0;
    cutAfterEdit();
    if (changed)
        splitAroundCaret();
    else if (textCursor().position() != caret)
        // The caret moved away: the next key begins a step of its own.
        m_history.endRun();
}

void PiecedTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (m_feed) {
        m_heldInput.push_back(std::unique_ptr<QEvent>(event->clone()));
        event->accept();
        return;
    }
    const QString commit = event->commitString();
    const Action action(*this, commit.isEmpty() ? Kind::other : Kind::typing);
    if (!isReadOnly() && commit.contains(QChar::LineSeparator) &&
        event->preeditString().isEmpty() && event->replacementLength() == 0) {
        typeWithSeparators(commit);
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
    const bool changed = m_touchedFrom >= 0;
    cutAfterEdit();
    if (changed)
        splitAroundCaret();
}

void PiecedTextEdit::mousePressEvent(QMouseEvent* event) {
    m_history.endRun();
    QPlainTextEdit::mousePressEvent(event);
}

void PiecedTextEdit::contextMenuEvent(QContextMenuEvent* event) {
    // Its undo and paste would step into the change being laid in.
    if (m_feed) {
        event->accept();
        return;
    }
    QMenu* menu = createStandardContextMenu(event->pos());
    // Undo and Redo are the editor's own, not the document's.
    for (QAction* item : menu->actions()) {
        const QString name = item->objectName();
        if (name != QLatin1String("edit-undo") && name != QLatin1String("edit-redo"))
            continue;
        const bool undo = name == QLatin1String("edit-undo");
        item->disconnect();
        item->setEnabled(!isReadOnly() && (undo ? canUndo() : canRedo()));
        connect(item, &QAction::triggered, this,
                undo ? &PiecedTextEdit::undoEdit : &PiecedTextEdit::redoEdit);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

QMimeData* PiecedTextEdit::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* mime = new QMimeData;
    mime->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return mime;
}

void PiecedTextEdit::insertFromMimeData(const QMimeData* source) {
    if (isReadOnly() || source == nullptr || !source->hasText())
        return;
    // A drop while a change is laid in would land inside it.
    if (m_feed)
        return;
    const Action action(*this, Kind::other);
    QString text = normalizedLineBreaks(source->text());
    QTextCursor cursor = textCursor();
    if (text.size() > largePasteLength) {
        const int start = cursor.selectionStart();
        const int end = cursor.selectionEnd();
        const qsizetype from = start - softBreaksBefore(start);
        replace(from, end - softBreaksBefore(end) - from, text, Report::yes);
        return;
    }
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const int from = cursor.position();
    insertPieces(cursor, text);
    cutLongBlocks(from, cursor.position());
    cursor.endEditBlock();
    cutAfterEdit();
    setTextCursor(cursor);
    ensureCursorVisible();
}

void PiecedTextEdit::replayHeldInput() {
    std::vector<std::unique_ptr<QEvent>> held = std::move(m_heldInput);
    m_heldInput.clear();
    for (auto event = held.begin(); event != held.end(); ++event) {
        if (m_feed) {
            // A held key began another change: the rest waits for it.
            std::move(event, held.end(), std::back_inserter(m_heldInput));
            return;
        }
        if ((*event)->type() == QEvent::KeyPress)
            keyPressEvent(static_cast<QKeyEvent*>(event->get()));
        else if ((*event)->type() == QEvent::InputMethod)
            inputMethodEvent(static_cast<QInputMethodEvent*>(event->get()));
    }
}

} // namespace quiller
