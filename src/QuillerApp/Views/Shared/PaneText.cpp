#include "QuillerApp/Views/Shared/PaneText.h"

#include "TarnKit/PlatformQt/QtConversions.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace quiller {

namespace {

// What stood before a block in the text it was cut from, when that was not a
// plain "\n": nothing for a display piece of a long line.
class BreakMark final : public QTextBlockUserData {
public:
    explicit BreakMark(QString before) : separator(std::move(before)) {}
    const QString separator;
};

const BreakMark* markOf(const QTextBlock& block) {
    return dynamic_cast<const BreakMark*>(block.userData());
}

// The characters a text document turns into a block break, beside "\n" and
// "\r" ("\r\n" is one break).
bool isOtherBreak(char16_t character) {
    return character == 0x2029 || character == 0xFDD0 || character == 0xFDD1;
}

// A display piece never begins with the second half of a character, nor,
// within a bound, with a combining mark that belongs to the character before.
bool canCutBefore(QChar character, qsizetype column, qsizetype longestLine) {
    if (character.isLowSurrogate())
        return false;
    return !character.isMark() || column >= longestLine + paneLineSlack;
}

} // namespace

PaneLines PaneLineCutter::cut(QStringView piece) {
    PaneLines lines;
    lines.text.reserve(piece.size() + piece.size() / m_longestLine + 1);
    qsizetype runStart = 0;
    const qsizetype size = piece.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t character = piece[i].unicode();
        // A plain line break stays as it is, within the run.
        if (character == u'\n') {
            m_column = 0;
            continue;
        }
        if (character == u'\r' || isOtherBreak(character)) {
            lines.text.append(piece.mid(runStart, i - runStart));
            if (character == u'\r' && i + 1 < size && piece[i + 1] == u'\n') {
                lines.marked.emplace_back(lines.text.size(), QStringLiteral("\r\n"));
                ++i;
            } else {
                lines.marked.emplace_back(lines.text.size(), QString(QChar(character)));
            }
            lines.text.append(u'\n');
            m_column = 0;
            runStart = i + 1;
            continue;
        }
        if (m_column >= m_longestLine && canCutBefore(piece[i], m_column, m_longestLine)) {
            lines.text.append(piece.mid(runStart, i - runStart));
            lines.marked.emplace_back(lines.text.size(), QString());
            lines.text.append(u'\n');
            m_column = 0;
            runStart = i;
        }
        ++m_column;
    }
    lines.text.append(piece.mid(runStart));
    return lines;
}

void insertPaneLines(QTextCursor& cursor, const PaneLines& lines) {
    // One edit: the document announces the change once, when every new block
    // carries its mark.
    cursor.beginEditBlock();
    qsizetype from = 0;
    for (const auto& [at, separator] : lines.marked) {
        if (at > from)
            cursor.insertText(lines.text.mid(from, at - from));
        cursor.insertBlock();
        cursor.block().setUserData(new BreakMark(separator));
        from = at + 1;
    }
    if (from < lines.text.size())
        cursor.insertText(from == 0 ? lines.text : lines.text.mid(from));
    cursor.endEditBlock();
}

void appendPaneLines(QTextDocument* document, const PaneLines& lines) {
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    insertPaneLines(cursor, lines);
}

void setPaneText(QPlainTextEdit* pane, std::string_view text) {
    const QString wanted = tarn::qt::toQString(text);
    QTextDocument* document = pane->document();
    if (paneOriginalText(document, 0, document->characterCount() - 1) == wanted)
        return;
    pane->clear();
    PaneLineCutter cutter;
    appendPaneLines(document, cutter.cut(wanted));
}

std::string paneText(const QPlainTextEdit* pane) {
    const QTextDocument* document = pane->document();
    return tarn::qt::toStdString(paneOriginalText(document, 0, document->characterCount() - 1));
}

bool continuesLine(const QTextBlock& block) {
    const BreakMark* mark = markOf(block);
    return mark != nullptr && mark->separator.isEmpty();
}

QString paneOriginalText(const QTextDocument* document, int from, int to) {
    QString text;
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = block.position();
        if (start > from) {
            const BreakMark* mark = markOf(block);
            if (mark == nullptr)
                text += u'\n';
            else
                text += mark->separator;
        }
        const QString blockText = block.text();
        const qsizetype begin = std::max(from - start, 0);
        const qsizetype end = std::min<qsizetype>(to - start, blockText.size());
        if (end > begin)
            text += QStringView(blockText).mid(begin, end - begin);
    }
    return text;
}

QString paneOriginalText(const QTextCursor& selection) {
    return paneOriginalText(selection.document(), selection.selectionStart(),
                            selection.selectionEnd());
}

PaneTextView::PaneTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
}

QMimeData* PaneTextView::createMimeDataFromSelection() const {
    auto* copied = new QMimeData;
    copied->setText(paneOriginalText(textCursor()));
    return copied;
}

} // namespace quiller
