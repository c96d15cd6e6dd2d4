// The request body editor over texts whose lines are long: a minified JSON
// body of one line is typed into, pasted into, copied and undone as a person
// would, and the model keeps exactly the text typed while no keystroke makes
// Qt lay out the whole line.

#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "QuillerApp/Views/Workbench/WorkbenchTestSupport.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "support/LargestAllocation.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace quiller {
namespace {

using testing::LargestAllocationWatch;
using testing::WorkbenchTest;

// Minified JSON on one line of about `bytes` bytes, with two-, three- and
// four-byte characters and non-breaking spaces among the ASCII.
std::string oneLineJSON(std::size_t bytes) {
    std::string body = "[";
    for (int i = 0; body.size() < bytes; ++i)
        body += "{\"id\":" + std::to_string(i) + ",\"name\":\"caf\u00E9\u00A0\u20AC \U0001F44D\"},";
    return body + "0]";
}

// The longest block Qt has laid out (a block whose layout holds lines).
int longestLaidOutBlock(const QPlainTextEdit* editor) {
    int longest = 0;
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next())
        if (block.layout() != nullptr && block.layout()->lineCount() > 0)
            longest = std::max(longest, block.length() - 1);
    return longest;
}

// As many code units as a long minified line's screenful or two: a block
// laid out whole up to this size costs a keystroke little.
constexpr int layoutBound = 8 * 1024;

std::string modelText(const QString& text) {
    return tarn::qt::toStdString(text);
}

class LongLineBodyTest : public WorkbenchTest {
protected:
    LongLineBodyTest() {
        click("bodyKind.json");
        body = find<QPlainTextEdit>("bodyEditor");
        body->repaint();
        endTurn();
    }

    void caretAt(int position, int anchor = -1) {
        QTextCursor cursor = body->textCursor();
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        body->setTextCursor(cursor);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        tarn::testing::focusInWindow(body);
        tarn::testing::pressKeyInFocusedWindow(key, modifiers);
        endTurn();
    }
    // What a copy of the whole text puts on the clipboard.
    std::string copiedWhole() {
        QGuiApplication::clipboard()->clear();
        key(Qt::Key_A, Qt::ControlModifier);
        key(Qt::Key_C, Qt::ControlModifier);
        return modelText(QGuiApplication::clipboard()->text());
    }

    QPlainTextEdit* body = nullptr;
};

// Every kind of edit of a one-line body, each checked against what a copy of
// the whole text gives and against the layout: the line itself is never laid
// out whole, however it was edited.
TEST_F(LongLineBodyTest, EditsOfAOneLineBodyKeepItsTextAndLayOutNoWholeLine) {
    const std::string initial = oneLineJSON(64 * 1024);
    editActive([&](APIRequestSpec& request) { request.bodyText = initial; });
    body->repaint();
    ASSERT_EQ(active().bodyText, initial);

    // A place well inside the line, and one just after the first emoji.
    const auto middle = [&] { return body->document()->characterCount() / 2; };
    const auto afterEmoji = [&] {
        return static_cast<int>(body->document()->find(QStringLiteral("\U0001F44D")).position());
    };
    // The first and last position of the second block: where a long line's
    // display may break.
    const auto secondBlockStart = [&] { return body->document()->begin().next().position(); };
    int broken = 0;
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"type in the middle",
         [&] {
             caretAt(middle());
             type(body, QStringLiteral("x\u00E9"));
         }},
        {"type after a pair",
         [&] {
             caretAt(afterEmoji());
             type(body, QStringLiteral("\u20AC"));
         }},
        {"Backspace at the start of the second block",
         [&] {
             caretAt(secondBlockStart());
             key(Qt::Key_Backspace);
         }},
        {"Delete at the end of the first block",
         [&] {
             caretAt(secondBlockStart() - 1);
             key(Qt::Key_Delete);
         }},
        {"type at the end of the first block",
         [&] {
             caretAt(secondBlockStart() - 1);
             type(body, QStringLiteral("E"));
         }},
        {"type at the start of the second block",
         [&] {
             caretAt(secondBlockStart());
             type(body, QStringLiteral("S"));
         }},
        {"break the line at the start of the second block",
         [&] {
             broken = secondBlockStart();
             caretAt(broken);
             key(Qt::Key_Return);
         }},
        {"join it again",
         [&] {
             caretAt(broken + 1);
             key(Qt::Key_Backspace);
         }},
        {"replace a selection across blocks",
         [&] {
             caretAt(middle() + 5000, middle() - 5000);
             type(body, QStringLiteral("R"));
         }},
        {"undo", [&] { key(Qt::Key_Z, Qt::ControlModifier); }},
        {"redo", [&] { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"paste a long line into the middle",
         [&] {
             QGuiApplication::clipboard()->setText(QString(6000, QLatin1Char('p')));
             caretAt(middle());
             key(Qt::Key_V, Qt::ControlModifier);
         }},
        {"type at the end",
         [&] {
             caretAt(body->document()->characterCount() - 1);
             type(body, QStringLiteral("}"));
         }},
        {"another screen changes the body",
         [&] {
             editActive([](APIRequestSpec& request) { request.bodyText.insert(3, "\u00A0"); });
         }},
        {"type after that",
         [&] {
             caretAt(middle());
             type(body, QStringLiteral("q"));
         }},
    };
    for (const Step& step : steps) {
        step.act();
        body->repaint();
        EXPECT_LE(longestLaidOutBlock(body), layoutBound) << step.what;
        ASSERT_EQ(active().bodyText, copiedWhole()) << step.what;
    }
    const std::string edited = active().bodyText;
    EXPECT_EQ(std::count(edited.begin(), edited.end(), '\n'), 0)
        << "the line was broken where no line break was typed";
}

// A paste of a megabyte, on one line and on many: the window has its turn
// before the text is in whole, a key pressed meanwhile lands after the
// pasted text, and one undo takes the whole paste back.
TEST_F(LongLineBodyTest, ALargePasteIsAppliedOverSeveralTurnsAndUndoneAsOne) {
    struct Case {
        const char* what;
        QString pasted;
        // The pasted text as the body holds it: line breaks as "\n".
        std::string stored;
    };
    const std::string line = oneLineJSON(1u << 20);
    std::string lines;
    QString crlfLines;
    for (int i = 0; lines.size() < (1u << 20); ++i) {
        const std::string row = "{\"id\":" + std::to_string(i) + ",\"name\":\"caf\u00E9\"}";
        lines += row + "\n";
        crlfLines += tarn::qt::toQString(row) + QStringLiteral("\r\n");
    }
    const std::vector<Case> cases = {
        {"one line", tarn::qt::toQString(line), line},
        {"many lines ending CR LF", crlfLines, lines},
    };
    for (const Case& c : cases) {
        editActive([](APIRequestSpec& request) { request.bodyText = "{}"; });
        caretAt(1);
        QGuiApplication::clipboard()->setText(c.pasted);
        tarn::testing::focusInWindow(body);
        tarn::testing::pressKeyInFocusedWindow(Qt::Key_V, Qt::ControlModifier);
        EXPECT_LT(body->document()->characterCount(), tarn::qt::toQString(c.stored).size())
            << c.what << ": the paste was applied whole before the window had its turn";
        tarn::testing::typeInFocusedWindow(QStringLiteral("z"));
        const std::string whole = "{" + c.stored + "z}";
        QElapsedTimer waited;
        waited.start();
        while (active().bodyText != whole && waited.elapsed() < 60'000)
            endTurn();
        ASSERT_EQ(active().bodyText, whole) << c.what;
        body->repaint();
        EXPECT_LE(longestLaidOutBlock(body), layoutBound) << c.what;
        EXPECT_EQ(copiedWhole(), whole) << c.what;

        // The key typed after it may join the paste's step, never a part of it.
        for (int i = 0; i < 2 && active().bodyText != "{}"; ++i) {
            key(Qt::Key_Z, Qt::ControlModifier);
            const std::string& now = active().bodyText;
            EXPECT_TRUE(now == "{}" || now == "{" + c.stored + "}")
                << c.what << ": an undo left " << now.size() << " bytes";
        }
        EXPECT_EQ(active().bodyText, "{}") << c.what;
    }
}

// Many short lines, a line longer than a piece among them, and a line
// separator (U+2028) that is part of the text.
std::string mixedLines(std::size_t bytes) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        text +=
            "  {\"id\" : " + std::to_string(i) + ", \"name\" : \"caf\u00E9\u00A0\U0001F44D\"},\n";
        if (i % 5000 == 7)
            text += oneLineJSON(9000) + "\n";
        if (i % 3000 == 11)
            text += "a\u2028b\n";
    }
    return text;
}

// A large body set on the editor (another request opened, another screen
// changed it): the window has its turn before it is in whole, it arrives
// byte for byte, and a key pressed meanwhile is typed once it is in, where
// the caret was.
TEST_F(LongLineBodyTest, ALargeTextSetOnTheEditorArrivesOverSeveralTurnsByteForByte) {
    auto* editor = qobject_cast<PiecedTextEdit*>(body);
    ASSERT_NE(editor, nullptr);
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"one line", oneLineJSON(1u << 20)},
        {"many lines", mixedLines(1u << 20)},
    };
    for (const Case& c : cases) {
        editActive([](APIRequestSpec& request) { request.bodyText = "{}"; });
        caretAt(0);
        editActive([&](APIRequestSpec& request) { request.bodyText = c.text; });
        EXPECT_LT(body->document()->characterCount(), tarn::qt::toQString(c.text).size() / 2)
            << c.what << ": the text was applied whole before the window had its turn";
        tarn::testing::focusInWindow(body);
        tarn::testing::typeInFocusedWindow(QStringLiteral("z"));
        QElapsedTimer waited;
        waited.start();
        while (editor->isPasting() && waited.elapsed() < 60'000)
            endTurn();
        ASSERT_FALSE(editor->isPasting()) << c.what;
        EXPECT_EQ(active().bodyText, "z" + c.text) << c.what;
        EXPECT_EQ(modelText(editor->text()), "z" + c.text) << c.what;
        body->repaint();
        EXPECT_LE(longestLaidOutBlock(body), layoutBound) << c.what;
        EXPECT_EQ(copiedWhole(), "z" + c.text) << c.what;
    }
}

// A request of a large body opened again: the editor takes its text from
// the saver's copy of the request, so the turn that opens it copies no
// megabytes into fresh memory. Where another screen changed the text since
// that copy was made, the editor shows the text as it is now.
TEST_F(LongLineBodyTest, ALargeBodyOpensFromTheSavedCopyWhileThatCopyIsCurrent) {
    auto* editor = qobject_cast<PiecedTextEdit*>(body);
    ASSERT_NE(editor, nullptr);
    const tarn::UUID large = active().id;
    vm().addRequestToActiveCollection();
    endTurn();
    const tarn::UUID other = active().id;
    ASSERT_NE(other, large);
    struct Case {
        const char* what;
        std::string text;
        // Set by another screen while the request is not shown, after its
        // copy was saved.
        std::string changedTo;
    };
    // Lines that the editor shows as they are, so that nothing is read back.
    std::string lines;
    for (int i = 0; lines.size() < (1u << 20); ++i)
        lines +=
            "  {\"id\" : " + std::to_string(i) + ", \"name\" : \"caf\u00E9\u00A0\U0001F44D\"},\n";
    const std::vector<Case> cases = {
        {"one line", oneLineJSON(1u << 20), ""},
        {"many lines", lines, ""},
        {"changed since the copy", oneLineJSON(1u << 20), lines},
    };
    for (const Case& c : cases) {
        vm().setSelectedRequestID(large);
        endTurn();
        editActive([&](APIRequestSpec& request) { request.bodyText = c.text; });
        while (editor->isPasting())
            endTurn();
        // Leaving the request saves it: the saver's copy is made.
        vm().setSelectedRequestID(other);
        endTurn();
        workspaceSaves();
        const auto saved = vm().savedRequestCopy(large);
        ASSERT_TRUE(saved && saved->bodyText == c.text) << c.what << ": no saved copy";
        if (!c.changedTo.empty()) {
            vm().updateRequest(large, [&](APIRequestSpec& r) { r.bodyText = c.changedTo; });
            endTurn();
        }
        const std::string& expected = c.changedTo.empty() ? c.text : c.changedTo;
        std::size_t largest = 0;
        {
            const LargestAllocationWatch watch;
            vm().setSelectedRequestID(large);
            // The screens hear of it; the text's parts go in in later turns,
            // where the document's own buffer grows as any text's does.
            QCoreApplication::sendPostedEvents();
            largest = watch.largest();
        }
        if (LargestAllocationWatch::available() && c.changedTo.empty()) {
            EXPECT_LT(largest, expected.size()) << c.what << ": the turn copied the body";
        }
        QElapsedTimer waited;
        waited.start();
        while (editor->isPasting() && waited.elapsed() < 60'000)
            endTurn();
        ASSERT_FALSE(editor->isPasting()) << c.what;
        // Compared, not printed: the texts are megabytes.
        EXPECT_TRUE(modelText(editor->text()) == expected) << c.what;
        EXPECT_TRUE(copiedWhole() == expected) << c.what;
        // The editor still writes what is typed into the text it shows.
        caretAt(0);
        tarn::testing::focusInWindow(body);
        tarn::testing::typeInFocusedWindow(QStringLiteral("z"));
        endTurn();
        EXPECT_TRUE(active().bodyText == "z" + expected) << c.what;
    }
}

// Many short lines share a block, as many as fit in a piece: Qt spends on
// each block as much as on a hundred characters, so a paste of a text of
// many lines would otherwise cost ten times one of a single line. Typing a
// line break (Return or Shift+Return) among them, and joining lines again,
// keeps the text as typed.
TEST_F(LongLineBodyTest, ManyShortLinesShareBlocksAndKeepTheirText) {
    const std::string text = mixedLines(200 * 1024);
    const auto lines = std::count(text.begin(), text.end(), '\n');
    editActive([&](APIRequestSpec& request) { request.bodyText = text; });
    auto* editor = qobject_cast<PiecedTextEdit*>(body);
    ASSERT_NE(editor, nullptr);
    while (editor->isPasting())
        endTurn();
    EXPECT_LT(body->document()->blockCount(), lines / 10);
    ASSERT_EQ(copiedWhole(), text);

    std::string expected = text;
    const auto lineStart = [&](int line) {
        std::size_t at = 0;
        for (int i = 0; i < line; ++i)
            at = expected.find('\n', at) + 1;
        return at;
    };
    // The caret at the start of a line before the long one, where the
    // editor counts as the text does.
    const auto caretAtLine = [&](int line) {
        const std::string before = expected.substr(0, lineStart(line));
        caretAt(static_cast<int>(tarn::qt::toQString(before).size()));
    };
    caretAtLine(2);
    key(Qt::Key_Return);
    expected.insert(lineStart(2), "\n");
    EXPECT_EQ(active().bodyText, expected) << "Return";
    caretAtLine(4);
    key(Qt::Key_Return, Qt::ShiftModifier);
    expected.insert(lineStart(4), "\n");
    EXPECT_EQ(active().bodyText, expected) << "Shift+Return";
    caretAtLine(6);
    key(Qt::Key_Backspace);
    expected.erase(lineStart(6) - 1, 1);
    EXPECT_EQ(active().bodyText, expected) << "Backspace joins two lines";
    EXPECT_EQ(copiedWhole(), expected);
}

// Short lines of a pretty-printed JSON text of about `bytes` bytes.
std::string prettyLines(std::size_t bytes) {
    std::string text = "[\n";
    for (int i = 0; text.size() < bytes; ++i)
        text += "  {\n    \"id\" : " + std::to_string(i) + ",\n    \"on\" : true\n  },\n";
    return text + "  0\n]";
}

// The tallest area of the viewport repainted in one paint event.
class RepaintWatch final : public QObject {
public:
    explicit RepaintWatch(QWidget* viewport) { viewport->installEventFilter(this); }
    int tallest = 0;
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            tallest = std::max(tallest,
                               static_cast<QPaintEvent*>(event)->region().boundingRect().height());
        }
        return QObject::eventFilter(watched, event);
    }
};

// Qt lays out and repaints the block a key lands in whole. In a body of one
// long line and in one of many short lines alike, once typing has begun
// somewhere, the block there holds a few lines of the screen: a keystroke
// costs the same in a body of any size and shape, neither lays out nor
// repaints a screenful, and undo gives the text back as it was.
TEST_F(LongLineBodyTest, TypingLaysOutAndRepaintsAFewLinesOfAnyBody) {
    struct Case {
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"one line", oneLineJSON(256 * 1024)},
        {"short lines", prettyLines(256 * 1024)},
        {"lines of some length", mixedLines(256 * 1024)},
    };
    constexpr int fewLines = PiecedTextEdit::typingLines;
    const int lineHeight = body->fontMetrics().lineSpacing();
    auto* editor = qobject_cast<PiecedTextEdit*>(body);
    ASSERT_NE(editor, nullptr);
    for (const Case& c : cases) {
        editActive([&](APIRequestSpec& request) { request.bodyText = c.text; });
        while (editor->isPasting())
            endTurn();
        for (const int position : {0, body->document()->characterCount() / 2}) {
            caretAt(position);
            body->repaint();
            type(body, QStringLiteral("x"));
            RepaintWatch watch(body->viewport());
            type(body, QStringLiteral("q"));
            endTurn();
            const QTextBlock block = body->textCursor().block();
            ASSERT_NE(block.layout(), nullptr) << c.what;
            EXPECT_LE(block.layout()->lineCount(), fewLines) << c.what << " at " << position;
            EXPECT_GT(watch.paints, 0) << c.what << ": the keystroke repainted nothing";
            EXPECT_LE(watch.tallest, (fewLines + 1) * lineHeight) << c.what << " at " << position;
        }
        EXPECT_EQ(active().bodyText.size(), c.text.size() + 4) << c.what;
        EXPECT_EQ(active().bodyText, copiedWhole()) << c.what;
        // Two typed runs, two steps: the blocks split around the caret are
        // none.
        caretAt(0);
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_NE(active().bodyText, c.text) << c.what << ": one undo took back both runs";
        key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(active().bodyText, c.text) << c.what << ": undo";
    }
}

} // namespace
} // namespace quiller
