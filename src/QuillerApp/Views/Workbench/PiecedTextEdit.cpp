#include "QuillerApp/Views/Workbench/PiecedTextEdit.h"

#include "TarnKit/Text/UnicodeText.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <string>
#include <string_view>

namespace quiller::workbench {
namespace {

// Marks a block that ends in a soft break. Undo and redo keep block
// formats, so the mark comes back with the block. It sits on the block the
// break ends because where two blocks become one, Qt keeps the later one's
// format, which then still tells how the joined block ends.
constexpr int softBreakProperty = QTextFormat::UserProperty + 1;

// Marks, in its character format, a line separator that is part of the
// text; every other one joins two lines in one block.
constexpr int literalSeparatorProperty = QTextFormat::UserProperty + 2;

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

// `text` with its line breaks as the document reads them back.
QString normalizedLineBreaks(QStringView text) {
    QString normalized(text.size(), Qt::Uninitialized);
    QChar* out = normalized.data();
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (!isLineBreak(text[at])) {
            *out++ = text[at];
            continue;
        }
        *out++ = QLatin1Char('\n');
        if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
            ++at;
    }
    normalized.truncate(out - normalized.data());
    return normalized;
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
    // A text shown by setText: reported to no one, no step of the undo
    // history, the caret left where it was.
    bool load = false;
    QCursor pointer;
    // Where a load puts the caret back once it is in, when it was where
    // the text goes; else -1.
    int caret = -1;
    // Text still in UTF-8, converted a part at a time as `text` runs out:
    // converting megabytes at once would hold the window. `utf8Owner` keeps
    // it, and may be shared with others that never change it.
    std::shared_ptr<const std::string> utf8Owner;
    std::string_view utf8;
    std::size_t utf8Next = 0;

    bool done() const { return next == text.size() && utf8Next == utf8.size(); }
    // Converts the next part of utf8 into text; false when none is left.
    bool refill() {
        if (utf8Next == utf8.size())
            return false;
        constexpr std::size_t partBytes = 64 * 1024;
        std::size_t end = std::min(utf8.size(), utf8Next + partBytes);
        // Never inside a character, nor between a carriage return and its
        // line feed.
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            ++end;
        if (end < utf8.size() && utf8[end] == '\n' && utf8[end - 1] == '\r')
            ++end;
        text = QString::fromUtf8(utf8.data() + utf8Next, static_cast<qsizetype>(end - utf8Next));
        next = 0;
        utf8Next = end;
        return true;
    }
};

PiecedTextEdit::PiecedTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    m_length = document()->characterCount() - 1;
    connect(document(), &QTextDocument::contentsChange, this, &PiecedTextEdit::documentChanged);
    // One timer, so that a load that gives way to another leaves no step
    // of its own behind.
    m_nextStep = new QTimer(this);
    m_nextStep->setSingleShot(true);
    m_nextStep->setInterval(0);
    connect(m_nextStep, &QTimer::timeout, this, &PiecedTextEdit::pasteStep);
}

PiecedTextEdit::~PiecedTextEdit() = default;

void PiecedTextEdit::onEdit(std::function<void(const tarn::bindings::TextSplice&)> handler) {
    m_handler = std::move(handler);
}

QString PiecedTextEdit::text() const {
    if (m_paste && m_paste->load) {
        // What the document holds once the text being loaded is in.
        const int at = m_paste->cursor.position();
        const std::string_view utf8 = m_paste->utf8.substr(m_paste->utf8Next);
        return textBetween(0, at) +
               normalizedLineBreaks(QStringView(m_paste->text).sliced(m_paste->next)) +
               normalizedLineBreaks(
                   QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()))) +
               textBetween(at, static_cast<int>(m_length));
    }
    return textBetween(0, static_cast<int>(m_length));
}

QString PiecedTextEdit::textBetween(int from, int to) const {
    QString text;
    if (from == 0 && to == m_length) {
        text = document()->toRawText();
    } else {
        QTextCursor cursor(document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        text = cursor.selectedText();
    }
    // Every break of a block and every line separator that joins lines
    // stands for a line break; a line separator of the text's own, marked,
    // stays.
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to;
         block = block.next())
        forEachLiteralSeparator(block, [&](int position) {
            if (position >= from && position < to)
                text[position - from] = QChar::LineSeparator;
        });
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
    return text;
}

bool PiecedTextEdit::showsAsGiven(QStringView text) {
    return std::none_of(text.begin(), text.end(),
                        [](QChar c) { return c != u'\n' && isLineBreak(c); });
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
    // Typed next to a separator of the text's own, the inserted text would
    // take its mark.
    QTextCharFormat plain = cursor.charFormat();
    plain.clearProperty(literalSeparatorProperty);
    QTextCharFormat literal = plain;
    literal.setProperty(literalSeparatorProperty, true);
    // Text for one call of Qt: lines joined by line separators, a block's
    // worth at most.
    QString run;
    const auto flush = [&] {
        if (!run.isEmpty())
            cursor.insertText(run, plain);
        run.clear();
    };
    // A line separator of the text's own is kept apart from those that join
    // lines by its mark.
    const auto append = [&](QStringView part) {
        for (qsizetype at = 0; at < part.size();) {
            const auto separator = std::find(part.begin() + at, part.end(), QChar::LineSeparator);
            const qsizetype end = separator - part.begin();
            run.append(part.sliced(at, end - at));
            if (separator == part.end())
                break;
            flush();
            cursor.insertText(QString(QChar::LineSeparator), literal);
            at = end + 1;
        }
    };
    qsizetype blockLength = cursor.positionInBlock();
    qsizetype at = 0;
    while (at < text.size()) {
        // Only so far ahead as one piece reaches: a line of megabytes is
        // walked once, not once per piece.
        const QStringView ahead =
            text.sliced(at, std::min<qsizetype>(pieceLength + 1, text.size() - at));
        const qsizetype lineLength =
            std::find_if(ahead.begin(), ahead.end(), isLineBreak) - ahead.begin();
        if (lineLength == ahead.size() && at + ahead.size() < text.size()) {
            // A line longer than a piece: a piece of it ends the block.
            const qsizetype length = pieceEnd(ahead);
            append(ahead.first(length));
            flush();
            insertBreak(cursor, BreakKind::soft);
            blockLength = 0;
            at += length;
            continue;
        }
        append(ahead.first(lineLength));
        blockLength += lineLength;
        at += lineLength;
        if (at == text.size())
            break;
        at += text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n' ? 2 : 1;
        // The next line joins this block where it fits in whole, so that a
        // text of many short lines makes few blocks: Qt spends as much on a
        // block as on a hundred characters.
        const QStringView next =
            text.sliced(at, std::min<qsizetype>(std::max<qsizetype>(joinLength - blockLength, 0),
                                                text.size() - at));
        if (at + next.size() == text.size() ||
            std::find_if(next.begin(), next.end(), isLineBreak) != next.end()) {
            run.append(QChar::LineSeparator);
            ++blockLength;
        } else {
            flush();
            insertBreak(cursor, BreakKind::hard);
            blockLength = 0;
        }
    }
    flush();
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
        std::vector<int> literal;
        forEachLiteralSeparator(
            block, [&](int position) { literal.push_back(position - block.position()); });
        const auto joins = [&](qsizetype at) {
            return text[at] == QChar::LineSeparator &&
                   !std::binary_search(literal.begin(), literal.end(), at);
        };
        // Where lines join, the block breaks there instead; elsewhere a soft
        // break cuts the line.
        struct Cut {
            qsizetype at;
            bool soft;
        };
        std::vector<Cut> cuts;
        for (qsizetype at = 0; text.size() - at > pieceLength;) {
            qsizetype joint = at + pieceLength;
            while (joint > at + pieceLength / 2 && !joins(joint))
                --joint;
            if (joins(joint)) {
                cuts.push_back({joint, false});
                at = joint + 1;
            } else {
                at += pieceEnd(QStringView(text).sliced(at));
                cuts.push_back({at, true});
            }
        }
        QTextCursor cursor(document());
        for (auto cut = cuts.rbegin(); cut != cuts.rend(); ++cut) {
            cursor.setPosition(block.position() + static_cast<int>(cut->at));
            if (!cut->soft)
                cursor.deleteChar();
            insertBreak(cursor, cut->soft ? BreakKind::soft : BreakKind::hard);
        }
    }
}

void PiecedTextEdit::splitAroundCaret() {
    const QTextCursor caret = textCursor();
    const QTextBlock block = caret.block();
    const QTextLayout* const layout = block.layout();
    // A paste under way goes on at its own cursor.
    if (m_paste || caret.hasSelection() || layout == nullptr || layout->lineCount() <= typingLines)
        return;
    const QTextLine line = layout->lineForTextPosition(caret.positionInBlock());
    if (!line.isValid())
        return;
    const QTextLine next = layout->lineAt(std::min(line.lineNumber() + 1, layout->lineCount() - 1));
    const QString text = block.text();
    std::vector<int> literal;
    forEachLiteralSeparator(block,
                            [&](int position) { literal.push_back(position - block.position()); });
    // A line that begins after a separator joining two lines begins a block
    // of its own in place of the separator; one that Qt wrapped begins
    // after a soft break, where a piece may end. Either way the screen shows
    // the lines as before.
    struct Cut {
        int at;
        bool soft;
    };
    std::vector<Cut> cuts;
    for (const int at : {next.textStart() + next.textLength(), line.textStart()}) {
        if (at <= 0 || at >= text.size())
            continue;
        if (text[at - 1] == QChar::LineSeparator &&
            !std::binary_search(literal.begin(), literal.end(), at - 1))
            cuts.push_back({at - 1, false});
        else if (canEndBefore(text, at))
            cuts.push_back({at, true});
    }
    if (cuts.empty())
        return;
    // The text stays as it was: nothing to report.
    m_quiet = true;
    QTextCursor cursor(document());
    cursor.joinPreviousEditBlock();
    for (const Cut& cut : cuts) {
        cursor.setPosition(block.position() + cut.at);
        if (!cut.soft)
            cursor.deleteChar();
        insertBreak(cursor, cut.soft ? BreakKind::soft : BreakKind::hard);
    }
    cursor.endEditBlock();
    m_quiet = false;
    m_touchedFrom = m_touchedTo = -1;
}

void PiecedTextEdit::forEachLiteralSeparator(const QTextBlock& block,
                                             const std::function<void(int)>& found) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
        const QTextFragment piece = fragment.fragment();
        if (!piece.charFormat().boolProperty(literalSeparatorProperty))
            continue;
        const QString pieceText = piece.text();
        for (qsizetype i = 0; i < pieceText.size(); ++i)
            if (pieceText[i] == QChar::LineSeparator)
                found(piece.position() + static_cast<int>(i));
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
    // A text still being loaded gives way to this one, from what the
    // document holds so far.
    if (m_paste && m_paste->load)
        endLoad();
    const QString shown = textBetween(0, static_cast<int>(m_length));
    if (shown == text) {
        replayHeldInput();
        return false;
    }
    const tarn::bindings::TextSplice splice = tarn::bindings::spliceBetween(shown, text);
    const int from = documentPosition(splice.position);
    const int to = documentPosition(splice.position + splice.removed);
    if (splice.inserted.size() > largePasteLength && !m_paste) {
        startLoad(from, to, splice.inserted);
        return true;
    }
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
    replayHeldInput();
    return true;
}

void PiecedTextEdit::loadText(std::string utf8) {
    if (utf8.size() <= static_cast<std::size_t>(largePasteLength)) {
        if (m_paste && m_paste->load)
            endLoad();
        setText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
        return;
    }
    loadText(std::make_shared<const std::string>(std::move(utf8)));
}

void PiecedTextEdit::loadText(std::shared_ptr<const std::string> utf8) {
    if (m_paste && m_paste->load)
        endLoad();
    const std::string_view text = utf8 ? std::string_view(*utf8) : std::string_view();
    if (m_paste || text.size() <= static_cast<std::size_t>(largePasteLength)) {
        setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        return;
    }
    startLoad(0, static_cast<int>(m_length), {});
    m_paste->utf8 = text;
    m_paste->utf8Owner = std::move(utf8);
}

void PiecedTextEdit::startLoad(int from, int to, QString text) {
    // A text of megabytes shown is no edit of the user's to undo; the
    // history before it no longer applies to what is shown.
    document()->setUndoRedoEnabled(false);
    m_quiet = true;
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cutAfterEdit();
    m_quiet = false;
    m_paste = std::make_unique<Paste>();
    m_paste->text = std::move(text);
    m_paste->cursor = cursor;
    m_paste->load = true;
    m_paste->pointer = viewport()->cursor();
    // The caret where the text goes in would move along with it.
    if (textCursor().position() == from)
        m_paste->caret = from;
    viewport()->setCursor(Qt::BusyCursor);
    // The turn that gives the text has converted it already: the first part
    // goes in the next.
    m_nextStep->start();
}

void PiecedTextEdit::endLoad() {
    m_nextStep->stop();
    viewport()->setCursor(m_paste->pointer);
    m_paste.reset();
    document()->setUndoRedoEnabled(true);
}

void PiecedTextEdit::keyPressEvent(QKeyEvent* event) {
    if (m_paste) {
        m_heldInput.push_back(std::unique_ptr<QEvent>(event->clone()));
        event->accept();
        return;
    }
    if (!isReadOnly()) {
        QTextCursor cursor = textCursor();
        if (event->matches(QKeySequence::InsertParagraphSeparator) ||
            event->matches(QKeySequence::InsertLineSeparator)) {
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
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        m_touchedFrom = m_touchedTo = -1;
        return;
    }
    // Only a key that changed the text has a step of the undo history to
    // join: another one would end what can be redone.
    const bool changed = m_touchedFrom >= 0;
    cutAfterEdit();
    if (changed)
        splitAroundCaret();
}

void PiecedTextEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (m_paste) {
        m_heldInput.push_back(std::unique_ptr<QEvent>(event->clone()));
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
    const bool changed = m_touchedFrom >= 0;
    cutAfterEdit();
    if (changed)
        splitAroundCaret();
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
    // While a text is being loaded, its rest would follow the paste.
    if (m_paste && m_paste->load)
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
    m_quiet = paste.load;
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
    while (clock.elapsed() < pasteStepMilliseconds &&
           (paste.next < paste.text.size() || paste.refill())) {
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
    m_quiet = false;
    if (!paste.done())
        m_nextStep->start();
    else
        finishPaste();
}

void PiecedTextEdit::finishPaste() {
    if (m_paste->load) {
        const int caret = m_paste->caret;
        endLoad();
        if (caret >= 0) {
            QTextCursor cursor = textCursor();
            cursor.setPosition(caret);
            setTextCursor(cursor);
        }
    } else {
        const QTextCursor end = m_paste->cursor;
        m_paste.reset();
        setTextCursor(end);
        ensureCursorVisible();
    }
    replayHeldInput();
}

void PiecedTextEdit::replayHeldInput() {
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
