#include "QuillerApp/Views/Workbench/PiecedTextEdit.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>

namespace quiller::workbench {
namespace {

// Marks a block that ends in a soft break. Undo and redo keep block
// formats, so the mark comes back with the block. It sits on the block the
// break ends because where two blocks become one, Qt keeps the later one's
// format, which then still tells how the joined block ends.
constexpr int softBreakProperty = QTextFormat::UserProperty + 1;

bool endsInSoftBreak(const QTextBlock& block) {
    return block.blockFormat().boolProperty(softBreakProperty);
}

enum class BreakKind { hard, soft };

// Breaks the block at `cursor` with a soft or a hard break. Qt gives the
// block's format to both halves: the later half keeps how the block ended,
// the earlier one is marked by the break that now ends it.
void insertBreak(QTextCursor& cursor, BreakKind kind) {
    const bool soft = kind == BreakKind::soft;
    const QTextBlockFormat kept = cursor.blockFormat();
    cursor.insertBlock(kept, cursor.charFormat());
    if (kept.boolProperty(softBreakProperty) == soft)
        return;
    QTextCursor earlier(cursor);
    earlier.movePosition(QTextCursor::PreviousBlock);
    QTextBlockFormat format;
    if (soft)
        format.setProperty(softBreakProperty, true);
    earlier.setBlockFormat(format);
}

// What QTextCursor::insertText turns into a block separator.
bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

// A place where a piece may end: never inside a surrogate pair, before a
// combining mark or around a joiner, so that no character is drawn in two
// halves.
bool canEndBefore(QStringView text, qsizetype at) {
    const QChar next = text[at];
    const QChar::Category category = next.category();
    return !next.isLowSurrogate() && category != QChar::Mark_NonSpacing &&
           category != QChar::Mark_SpacingCombining && category != QChar::Mark_Enclosing &&
           next.unicode() != 0x200D && text[at - 1].unicode() != 0x200D;
}

// The end of a piece of `line`, which holds more than pieceLength units: at
// pieceLength, or a little before, just after a blank or a separator of
// JSON, so that a piece end falls where a reader expects a line to wrap.
qsizetype pieceEnd(QStringView line) {
    constexpr qsizetype pieceLength = PiecedTextEdit::pieceLength;
    for (qsizetype at = pieceLength; at > pieceLength - 64; --at) {
        const char16_t before = line[at - 1].unicode();
        if ((before == u' ' || before == u',' || before == u';' || before == u'\t') &&
            canEndBefore(line, at))
            return at;
    }
    qsizetype at = pieceLength;
    while (at > 1 && !canEndBefore(line, at))
        --at;
    return at > 1 ? at : pieceLength;
}

} // namespace

struct PiecedTextEdit::Paste {
    QString text;
    qsizetype next = 0;
    QTextCursor cursor;
    // Whether the paste's step of the undo history has begun.
    bool begun = false;
};

PiecedTextEdit::PiecedTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    m_length = document()->characterCount() - 1;
    connect(document(), &QTextDocument::contentsChange, this, &PiecedTextEdit::documentChanged);
}

PiecedTextEdit::~PiecedTextEdit() = default;

void PiecedTextEdit::onEdit(std::function<void(const tarn::bindings::TextSplice&)> handler) {
    m_handler = std::move(handler);
}

QString PiecedTextEdit::text() const {
    QString text = document()->toRawText();
    if (!m_softBreaks.empty()) {
        QString joined;
        joined.reserve(text.size());
        qsizetype at = 0;
        for (const int position : m_softBreaks) {
            joined.append(QStringView(text).sliced(at, position - at));
            at = position + 1;
        }
        joined.append(QStringView(text).sliced(at));
        text = std::move(joined);
    }
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

QString PiecedTextEdit::textBetween(int from, int to) const {
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    const auto first = std::lower_bound(m_softBreaks.begin(), m_softBreaks.end(), from);
    const auto last = std::lower_bound(first, m_softBreaks.end(), to);
    if (first != last) {
        QString joined;
        joined.reserve(text.size());
        qsizetype at = 0;
        for (auto soft = first; soft != last; ++soft) {
            const qsizetype offset = *soft - from;
            joined.append(QStringView(text).sliced(at, offset - at));
            at = offset + 1;
        }
        joined.append(QStringView(text).sliced(at));
        text = std::move(joined);
    }
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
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

int PiecedTextEdit::longestBlockLength() const {
    int longest = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    return longest;
}

void PiecedTextEdit::readSoftBreaks() {
    m_softBreaks.clear();
    for (QTextBlock block = document()->begin(); block.isValid() && block.next().isValid();
         block = block.next())
        if (endsInSoftBreak(block))
            m_softBreaks.push_back(block.position() + block.length() - 1);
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
    if (position < 0 || inserted < 0 || gone < 0 || position + gone > before ||
        before - gone + inserted != after) {
        const auto shownBefore = static_cast<qsizetype>(before - m_softBreaks.size());
        readSoftBreaks();
        m_touchedFrom = 0;
        m_touchedTo = static_cast<int>(after);
        if (!m_quiet && m_handler)
            m_handler({0, shownBefore, text()});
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

    if (m_quiet || !m_handler)
        return;
    QString text =
        inserted > 0 ? textBetween(position, static_cast<int>(position + inserted)) : QString();
    const qsizetype textRemoved = gone - softGone;
    // A soft break alone came or went, or a format changed: no change of the text.
    if (textRemoved == 0 && text.isEmpty())
        return;
    m_handler({position - index, textRemoved, std::move(text)});
}

void PiecedTextEdit::insertPieces(QTextCursor& cursor, QStringView text) {
    qsizetype at = 0;
    while (at < text.size()) {
        // Lines no longer than a piece go to Qt whole, which makes their
        // blocks faster than one call per line; it gives them the format of
        // the block at the cursor, so only where that is a hard one.
        if (!endsInSoftBreak(cursor.block())) {
            qsizetype end = at;
            for (qsizetype lineStart = at; end < text.size(); ++end) {
                if (isLineBreak(text[end]))
                    lineStart = end + 1;
                else if (end - lineStart >= pieceLength)
                    break;
            }
            // Back to the last line end: the long line goes the other way.
            if (end < text.size()) {
                while (end > at && !isLineBreak(text[end - 1]))
                    --end;
                // A carriage return and its line feed stay together.
                if (end > at && text[end - 1] == u'\r' && end < text.size() && text[end] == u'\n')
                    ++end;
            }
            if (end > at) {
                cursor.insertText(text.sliced(at, end - at).toString());
                at = end;
                continue;
            }
        }
        if (isLineBreak(text[at])) {
            insertBreak(cursor, BreakKind::hard);
            at += text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
            continue;
        }
        // Only so far ahead as one piece reaches: a line of megabytes is
        // walked once, not once per piece.
        const QStringView ahead =
            text.sliced(at, std::min<qsizetype>(pieceLength + 1, text.size() - at));
        const auto lineEnd = std::find_if(ahead.begin(), ahead.end(), isLineBreak);
        if (lineEnd != ahead.end() || at + ahead.size() == text.size()) {
            const auto length = lineEnd - ahead.begin();
            cursor.insertText(ahead.first(length).toString());
            at += length;
            continue;
        }
        const qsizetype length = pieceEnd(ahead);
        cursor.insertText(ahead.first(length).toString());
        insertBreak(cursor, BreakKind::soft);
        at += length;
    }
}

void PiecedTextEdit::cutLongBlocks(int from, int to) {
    // Only the blocks at both ends can be long: whatever lies between was
    // inserted in pieces. The later one first, so that `from` stays put.
    std::vector<QTextBlock> ends{document()->findBlock(to)};
    const QTextBlock start = document()->findBlock(from);
    if (start != ends.front())
        ends.push_back(start);
    for (const QTextBlock& block : ends) {
        if (!block.isValid() || block.length() - 1 <= maxBlockLength)
            continue;
        const QString text = block.text();
        std::vector<qsizetype> cuts;
        for (qsizetype at = 0; text.size() - at > pieceLength;) {
            at += pieceEnd(QStringView(text).sliced(at));
            cuts.push_back(at);
        }
        QTextCursor cursor(document());
        for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
            cursor.setPosition(block.position() + static_cast<int>(*cut));
            insertBreak(cursor, BreakKind::soft);
        }
    }
}

void PiecedTextEdit::cutAfterEdit() {
    const int from = m_touchedFrom;
    const int to = m_touchedTo;
    m_touchedFrom = m_touchedTo = -1;
    if (from < 0 || to > m_length)
        return;
    const QTextBlock first = document()->findBlock(from);
    const QTextBlock last = document()->findBlock(to);
    // Where Qt joined blocks it kept the format of its choosing: each mark
    // is made to tell again how the text was read, so that an undo or a
    // later edit reads the same breaks.
    std::vector<std::pair<int, bool>> marks;
    for (QTextBlock block = first.previous().isValid() ? first.previous() : first;
         block.isValid() && block.next().isValid(); block = block.next()) {
        const int separator = block.position() + block.length() - 1;
        const bool soft = std::binary_search(m_softBreaks.begin(), m_softBreaks.end(), separator);
        if (soft != endsInSoftBreak(block))
            marks.emplace_back(block.position(), soft);
        if (block == last)
            break;
    }
    const bool tooLong = first.length() - 1 > maxBlockLength || last.length() - 1 > maxBlockLength;
    if (marks.empty() && !tooLong)
        return;
    // One step of the undo history with the edit that called for it.
    QTextCursor cursor(document());
    cursor.joinPreviousEditBlock();
    for (const auto& [position, soft] : marks) {
        cursor.setPosition(position);
        QTextBlockFormat format;
        if (soft)
            format.setProperty(softBreakProperty, true);
        cursor.setBlockFormat(format);
    }
    if (tooLong)
        cutLongBlocks(from, to);
    cursor.endEditBlock();
    m_touchedFrom = m_touchedTo = -1;
}

bool PiecedTextEdit::setText(const QString& text) {
    const QString shown = this->text();
    if (shown == text)
        return false;
    const tarn::bindings::TextSplice splice = tarn::bindings::spliceBetween(shown, text);
    const int from = documentPosition(splice.position);
    const int to = documentPosition(splice.position + splice.removed);
    m_quiet = true;
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    insertPieces(cursor, splice.inserted);
    cutLongBlocks(from, cursor.position());
    cursor.endEditBlock();
    cutAfterEdit();
    m_quiet = false;
    return true;
}

void PiecedTextEdit::keyPressEvent(QKeyEvent* event) {
    if (m_paste) {
        m_heldInput.push_back(std::unique_ptr<QEvent>(event->clone()));
        event->accept();
        return;
    }
    if (!isReadOnly()) {
        QTextCursor cursor = textCursor();
        if (event->matches(QKeySequence::InsertParagraphSeparator)) {
            // Qt would give the new break the mark of the block it splits.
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
    QPlainTextEdit::keyPressEvent(event);
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo))
        m_touchedFrom = m_touchedTo = -1;
    else
        cutAfterEdit();
}

void PiecedTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (m_paste) {
        m_heldInput.push_back(std::unique_ptr<QEvent>(event->clone()));
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
    cutAfterEdit();
}

void PiecedTextEdit::contextMenuEvent(QContextMenuEvent* event) {
    // Its undo and paste would step into the paste being applied.
    if (m_paste) {
        event->accept();
        return;
    }
    QPlainTextEdit::contextMenuEvent(event);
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
    QString text = source->text();
    if (m_paste) {
        // Follows the paste under way.
        m_paste->text += text;
        return;
    }
    if (text.size() > largePasteLength) {
        startPaste(std::move(text));
        return;
    }
    QTextCursor cursor = textCursor();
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

void PiecedTextEdit::startPaste(QString text) {
    m_paste = std::make_unique<Paste>();
    m_paste->text = std::move(text);
    m_paste->cursor = textCursor();
    pasteStep();
}

void PiecedTextEdit::pasteStep() {
    if (!m_paste)
        return;
    Paste& paste = *m_paste;
    QElapsedTimer clock;
    clock.start();
    // The first part begins the paste's step of the undo history, with the
    // selection it replaces; each later part joins it.
    if (paste.begun) {
        paste.cursor.joinPreviousEditBlock();
    } else {
        paste.cursor.beginEditBlock();
        paste.cursor.removeSelectedText();
        paste.begun = true;
    }
    const int from = paste.cursor.position();
    // Whole lines or pieces until the step's time is up.
    while (paste.next < paste.text.size() && clock.elapsed() < pasteStepMilliseconds) {
        const QStringView rest = QStringView(paste.text).sliced(paste.next);
        qsizetype length = std::min<qsizetype>(rest.size(), 16 * 1024);
        // Never end a part between a carriage return and its line feed, nor
        // inside a surrogate pair.
        while (length < rest.size() && (rest[length].isLowSurrogate() ||
                                        (rest[length] == u'\n' && rest[length - 1] == u'\r')))
            ++length;
        insertPieces(paste.cursor, rest.first(length));
        paste.next += length;
    }
    cutLongBlocks(from, paste.cursor.position());
    paste.cursor.endEditBlock();
    cutAfterEdit();
    if (paste.next < paste.text.size())
        QTimer::singleShot(0, this, &PiecedTextEdit::pasteStep);
    else
        finishPaste();
}

void PiecedTextEdit::finishPaste() {
    const QTextCursor end = m_paste->cursor;
    m_paste.reset();
    setTextCursor(end);
    ensureCursorVisible();
    std::vector<std::unique_ptr<QEvent>> held = std::move(m_heldInput);
    m_heldInput.clear();
    for (auto event = held.begin(); event != held.end(); ++event) {
        if (m_paste) {
            // A held key began another paste: the rest waits for it.
            std::move(event, held.end(), std::back_inserter(m_heldInput));
            return;
        }
        if ((*event)->type() == QEvent::KeyPress)
            keyPressEvent(static_cast<QKeyEvent*>(event->get()));
        else if ((*event)->type() == QEvent::InputMethod)
            inputMethodEvent(static_cast<QInputMethodEvent*>(event->get()));
    }
}

} // namespace quiller::workbench
