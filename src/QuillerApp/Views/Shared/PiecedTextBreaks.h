#pragma once

// What the pieced editor's document holds beside the text: the marks that
// tell its soft breaks and its own line separators from the text's, and the
// breaks between its blocks. Shared by the editor's two sources.
//
// Threads: the GUI thread.

#include <QString>
#include <QStringView>
#include <QTextFormat>

class QTextBlock;
class QTextCursor;

namespace quiller::pieced {

// Marks a block that ends in a soft break. It sits on the block the break
// ends because where two blocks become one, Qt keeps the later one's format,
// which then still tells how the joined block ends.
inline constexpr int softBreakProperty = QTextFormat::UserProperty + 1;

// Marks, in its character format, a line separator that is part of the
// text; every other one joins two lines in one block.
inline constexpr int literalSeparatorProperty = QTextFormat::UserProperty + 2;

bool endsInSoftBreak(const QTextBlock& block);

enum class BreakKind { hard, soft };

// Breaks the block at `cursor` with a soft or a hard break. Qt gives the
// block's format to both halves: the later half keeps how the block ended,
// the earlier one is marked by the break that now ends it.
void insertBreak(QTextCursor& cursor, BreakKind kind);

// What QTextCursor::insertText turns into a block separator. Inline: it is
// asked of every character laid in.
inline bool isLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

// The position of the first line break in `text` that the document reads
// back as another (anything but "\n"); the size of `text` where there is
// none.
qsizetype firstOtherLineBreak(QStringView text);

// `text` with its line breaks as the document reads them back.
QString normalizedLineBreaks(QString text);

} // namespace quiller::pieced
