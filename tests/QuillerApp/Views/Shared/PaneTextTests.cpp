// Long lines in display pieces: no block longer than the bound, and the text
// read back (what Copy takes) equal to the text given, whatever its breaks
// and however it came in pieces.

#include "QuillerApp/Views/Shared/PaneText.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "support/PointerInput.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <string>

namespace quiller {
namespace {

QString wholeText(const QTextDocument& document) {
    return paneOriginalText(&document, 0, document.characterCount() - 1);
}

void expectShortBlocks(const QTextDocument& document, qsizetype longest) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        EXPECT_LE(text.size(), longest + paneLineSlack) << block.blockNumber();
        if (!text.isEmpty()) {
            EXPECT_FALSE(text.front().isLowSurrogate()) << block.blockNumber();
        }
    }
}

TEST(PaneTextTest, PiecesOfAnySizeReadBackAsTheText) {
    const QString emoji = QStringLiteral("\U0001F600");
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"one long line", QString(50, QLatin1Char('x'))},
        {"surrogate pairs across every bound", emoji.repeated(40)},
        {"combining marks at the bound", QStringLiteral("e\u0301\u0301").repeated(30)},
        {"CRLF, CR, LF and paragraph breaks", QStringLiteral("a\r\nb\rc\nd\u2029e\r\n\r\n") +
                                                  QString(30, QLatin1Char('y')) +
                                                  QStringLiteral("\r")},
        {"empty lines and a trailing break", QStringLiteral("\n\n") + QString(17, u'z') + u'\n'},
        {"nothing", QString()},
    };
    constexpr qsizetype kLongest = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, and in pieces of every size from 1 character on (never
        // between "\r" and "\n", as the callers cut).
        for (qsizetype pieceSize : {c.text.size() + 1, qsizetype{1}, qsizetype{3}, qsizetype{8}}) {
            SCOPED_TRACE(pieceSize);
            QTextDocument document;
            document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
            PaneLineCutter cutter(kLongest);
            for (qsizetype from = 0; from < c.text.size();) {
                qsizetype end = std::min(from + pieceSize, c.text.size());
                if (end < c.text.size() && (c.text[end].isLowSurrogate() ||
                                            (c.text[end - 1] == u'\r' && c.text[end] == u'\n')))
                    ++end;
                appendPaneLines(&document, cutter.cut(QStringView(c.text).mid(from, end - from)));
                from = end;
            }
            EXPECT_EQ(wholeText(document), c.text);
            expectShortBlocks(document, kLongest);
        }
    }
}

// A selection copies its part of the original text, the breaks it spans
// included, and so does Copy of the whole: a long line whole, "\r\n" as it
// came.
TEST(PaneTextTest, ASelectionCopiesTheOriginalText) {
    PaneTextView pane;
    pane.resize(400, 300);
    const QString line = QString(3 * paneLineLength + 5, QLatin1Char('p'));
    const QString text = QStringLiteral("a") + line + QStringLiteral("b\r\ncd");
    setPaneText(&pane, tarn::qt::toStdString(text));
    expectShortBlocks(*pane.document(), paneLineLength + 2);
    // From "b" to the end: the line break between the two is one block break.
    const int b = pane.document()->find(QStringLiteral("b")).selectionStart();
    QTextCursor selection(pane.document());
    selection.setPosition(b);
    selection.setPosition(b + 4, QTextCursor::KeepAnchor);
    EXPECT_EQ(paneOriginalText(selection), QStringLiteral("b\r\ncd"));

    tarn::testing::focusInWindow(&pane);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_A, Qt::ControlModifier);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
}

} // namespace
} // namespace quiller
