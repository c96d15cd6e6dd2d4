// How the pieced editor lays its text into blocks: display pieces for long
// lines, short lines joined in one block, and the bookkeeping of the soft
// breaks that stand for no character of the text.

#include "QuillerApp/Views/Shared/PiecedTextBreaks.h"
#include "QuillerApp/Views/Shared/PiecedTextEdit.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace quiller {

namespace pieced {

bool endsInSoftBreak(const QTextBlock& block) {
    return block.blockFormat().boolProperty(softBreakProperty);
}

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

qsizetype firstOtherLineBreak(QStringView text) {
    // A block at a time, with no branch per character, which the compiler
    // makes vector code of: a paste of tens of megabytes is looked through
    // in its own turn.
    constexpr qsizetype blockLength = 4096;
    const char16_t* const units = text.utf16();
    for (qsizetype from = 0; from < text.size(); from += blockLength) {
        const qsizetype to = std::min(text.size(), from + blockLength);
        unsigned found = 0;
        for (qsizetype at = from; at < to; ++at) {
            const char16_t u = units[at];
            // U+FDD0 and U+FDD1 differ in the lowest bit alone.
            found |= static_cast<unsigned>(u == u'\r') | static_cast<unsigned>(u == 0x2029) |
                     static_cast<unsigned>((u | 1) == 0xFDD1);
        }
        if (found != 0)
            return std::find_if(text.begin() + from, text.begin() + to,
                                [](QChar c) { return c != u'\n' && isLineBreak(c); }) -
                   text.begin();
    }
    return text.size();
}

QString normalizedLineBreaks(QString text) {
    // Most texts break their lines with "\n" alone: they are kept, not
    // copied.
    const QStringView in(text);
    const qsizetype first = firstOtherLineBreak(in);
    if (first == in.size())
        return text;
    QString normalized(in.size(), Qt::Uninitialized);
    QChar* out = normalized.data();
    std::copy(in.begin(), in.begin() + first, out);
    out += first;
    for (qsizetype at = first; at < in.size(); ++at) {
        if (!isLineBreak(in[at])) {
            *out++ = in[at];
            continue;
        }
        *out++ = QLatin1Char('\n');
        if (in[at] == u'\r' && at + 1 < in.size() && in[at + 1] == u'\n')
            ++at;
    }
    normalized.truncate(out - normalized.data());
    return normalized;
}

} // namespace pieced

using namespace pieced;

namespace {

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
    // A change being laid in goes on at its own cursor.
    if (m_feed || caret.hasSelection() || layout == nullptr || layout->lineCount() <= typingLines)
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
    const bool quiet = std::exchange(m_quiet, true);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    for (const Cut& cut : cuts) {
        cursor.setPosition(block.position() + cut.at);
        if (!cut.soft)
            cursor.deleteChar();
        insertBreak(cursor, cut.soft ? BreakKind::soft : BreakKind::hard);
    }
    cursor.endEditBlock();
    m_quiet = quiet;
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
    // is made to tell again how the text was read, so that a later edit
    // reads the same breaks.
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
    // Layout alone: the text stays as it was.
    const bool quiet = std::exchange(m_quiet, true);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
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
    m_quiet = quiet;
    m_touchedFrom = m_touchedTo = -1;
}

} // namespace quiller
