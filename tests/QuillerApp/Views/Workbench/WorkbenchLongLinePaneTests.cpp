// Long lines in the workbench's read-only panes and its cURL import: a pane
// lays out no whole long line, and what the user copies is the text itself,
// byte for byte.

#include "QuillerApp/Views/Shared/PaneText.h"
#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "QuillerApp/Views/Workbench/ResponseInspectorPane.h"
#include "QuillerApp/Views/Workbench/WorkbenchTestSupport.h"
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"
#include "support/TemporaryFolder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <string>

namespace quiller {
namespace {

using testing::WorkbenchTest;

// The longest block of a pane's document: a document lays a block out whole.
int longestBlock(const QPlainTextEdit* pane) {
    int longest = 0;
    for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length() - 1);
    return longest;
}

// Ends turns until the pane shows `text` whole (laid out a piece per turn).
void waitUntilShown(const QPlainTextEdit* pane, const std::string& text) {
    const qsizetype length = QString::fromStdString(text).size();
    const QTextDocument* document = pane->document();
    const auto shown = [&] {
        return paneOriginalText(document, 0, document->characterCount() - 1).size();
    };
    for (int turns = 0; turns < 10'000 && shown() < length; ++turns)
        QCoreApplication::processEvents();
}

// What Ctrl+A and Ctrl+C in the pane put on the system clipboard.
QString copiedWithKeys(QPlainTextEdit* pane) {
    QGuiApplication::clipboard()->clear();
    tarn::testing::focusInWindow(pane);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_A, Qt::ControlModifier);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_C, Qt::ControlModifier);
    QCoreApplication::processEvents();
    return QGuiApplication::clipboard()->text();
}

// A line of `bytes` bytes with characters of one to four bytes, a blank and
// a "+ " here and there.
std::string longLine(std::size_t bytes) {
    static const std::string pieces[] = {"abcdefgh", "\u00E9", "\u4E2D", "\U0001F600",
                                         " + ",      "/\\\"",  "e\u0301"};
    std::string line;
    for (std::size_t i = 0; line.size() < bytes; ++i)
        line += pieces[(i * 7 + i / 3) % std::size(pieces)];
    return line;
}

class LongLineTest : public WorkbenchTest {
protected:
    void receive(const std::string& pretty, const std::string& body) {
        HTTPResponseSnapshot snapshot = testing::makeSnapshot("Long", 200, pretty);
        snapshot.bodyData = body;
        if (vm().latestResponse())
            vm().setPreviousResponse(vm().latestResponse());
        vm().setLatestResponse(std::move(snapshot));
        endTurn();
    }
    void layOutAll() {
        auto* pane = view->findChild<workbench::ResponseInspectorPane*>();
        for (int turns = 0; pane->isLayingOutBody() && turns < 10'000; ++turns)
            endTurn();
        ASSERT_FALSE(pane->isLayingOutBody());
    }
};

// A one-line body of 96 KiB laid out whole takes seconds (the time grows with
// the square of the line); its first screen lays out display pieces only, and
// Copy, from the button or from a selection, gives the text as it came.
TEST_F(LongLineTest, AOneLineResponseIsShownInDisplayPiecesAndCopiedAsItCame) {
    const std::string line = longLine(96 * 1024);
    const std::string json = "\"" + line + "\"";
    const struct {
        const char* name;
        std::string pretty;
        std::string body;
    } cases[] = {
        {"text/plain on one line", line, line},
        {"JSON that is one string", JSONInspectorEngine::prettyPrint(json), json},
        {"one line between CRLF lines", "first\r\n" + line + "\r\nlast\r", ""},
    };
    auto* body = find<QPlainTextEdit>("prettyBody");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        receive(c.pretty, c.body.empty() ? c.pretty : c.body);
        EXPECT_LE(longestBlock(body), paneLineLength + paneLineSlack) << "the first screen";
        layOutAll();
        EXPECT_LE(longestBlock(body), paneLineLength + paneLineSlack);
        EXPECT_GT(body->blockCount(), static_cast<int>(c.pretty.size()) / 4 / paneLineLength);

        EXPECT_EQ(copiedWithKeys(body).toStdString(), c.pretty);
        click("copyResponseButton");
        ASSERT_TRUE(clipboard->contents);
        EXPECT_EQ(*clipboard->contents, c.pretty);
    }
}

// A header value of tens of kilobytes (a cookie, a token) in a label would be
// laid out whole; it is shown in display pieces and copied whole.
TEST_F(LongLineTest, ALongHeaderValueIsShownInPiecesAndCopiedWhole) {
    const std::string cookie = "session=" + longLine(40'000);
    HTTPResponseSnapshot snapshot = testing::makeSnapshot("Long", 200, "{}");
    snapshot.headers = {{"Content-Type", "application/json"}, {"Set-Cookie", cookie}};
    vm().setLatestResponse(std::move(snapshot));
    endTurn();
    click("responseTab.headers");
    auto* page = find<QWidget>("responseHeaders");
    QPlainTextEdit* value = nullptr;
    for (auto* candidate : page->findChildren<QPlainTextEdit*>(QStringLiteral("headerValue")))
        value = candidate;
    ASSERT_NE(value, nullptr);
    EXPECT_LE(longestBlock(value), paneLineLength + paneLineSlack);
    EXPECT_EQ(copiedWithKeys(value).toStdString(), cookie);
    EXPECT_EQ(page->findChildren<QLabel*>(QStringLiteral("headerValue")).size(), 1)
        << "a short value stays a label";
}

// The diff of two one-line bodies: its rows in display pieces, each piece of
// a row in the row's colour whatever it begins with.
TEST_F(LongLineTest, ALongDiffRowIsShownInPiecesOfItsOwnColour) {
    const std::string line = std::string(paneLineLength - 2, 'a') + "- " + std::string(20'000, 'b');
    receive("short", "short");
    receive(line, line);
    click("responseTab.diff");
    auto* diff = find<QPlainTextEdit>("diffView");
    waitUntilShown(diff, "- short\n+ " + line);
    EXPECT_LE(longestBlock(diff), paneLineLength);
    ASSERT_GT(diff->blockCount(), 3);
    for (QTextBlock block = diff->document()->begin(); block.isValid(); block = block.next()) {
        if (!block.text().contains(QLatin1Char('a')) && !block.text().contains(QLatin1Char('b')))
            continue;
        ASSERT_FALSE(block.layout()->formats().isEmpty()) << block.blockNumber();
        EXPECT_EQ(block.layout()->formats().front().format.foreground().color(),
                  tarn::qColor(tarn::TarnGlassTokens::successText))
            << block.blockNumber();
    }
}

// A cURL command whose "-d @file" names a large file (curl strips its line
// breaks, so the body is one line): the sheet's click reads nothing on the
// window's thread, and the code tab shows the imported request's snippet in
// display pieces, copied whole.
TEST_F(LongLineTest, ALargeDataFileIsImportedOffTheWindowsThreadAndItsSnippetShownInPieces) {
    tarn::testing::TemporaryFolder folder;
    std::string file;
    for (int i = 0; file.size() < 200'000; ++i)
        file += "{\"row\":" + std::to_string(i) + ",\"text\":\"\u00E7\u011F\u0131\"}\n";
    const auto path = folder.write("payload.json", file);
    click("responseTab.code");
    click("curlButton");
    auto* draft = find<QPlainTextEdit>("curlDraftEditor");
    draft->selectAll();
    type(draft, QString::fromStdString("curl -d @" + path.string() + " https://example.test/in"));
    const std::size_t requests = vm().collections().front().requests.size();

    click("curlImportButton");
    EXPECT_EQ(vm().collections().front().requests.size(), requests)
        << "the file is read off the window's thread";
    finishBackgroundWork();
    ASSERT_EQ(vm().collections().front().requests.size(), requests + 1);
    std::string oneLine = file;
    std::erase(oneLine, '\n');
    EXPECT_EQ(vm().activeRequest()->bodyText, oneLine);

    auto* snippet = find<QPlainTextEdit>("snippetView");
    EXPECT_LE(longestBlock(snippet), paneLineLength) << "the first screen";
    waitUntilShown(snippet, vm().generatedCodeSnippet());
    EXPECT_LE(longestBlock(snippet), paneLineLength);
    EXPECT_EQ(copiedWithKeys(snippet).toStdString(), vm().generatedCodeSnippet());
}

// A cURL command with a body of a megabyte, pasted into the sheet: its
// request opens as any other does, the body at its start and the caret
// before its first character, however many turns the body takes to come in.
TEST_F(LongLineTest, ALargeImportedBodyOpensAtItsStart) {
    std::string data;
    for (int row = 0; data.size() < 1024 * 1024; ++row)
        data += "{\"row\":" + std::to_string(row) + ",\"text\":\"abcdefghijklmnopqrstuvwxyz\"}\n";
    QGuiApplication::clipboard()->setText(
        QString::fromStdString("curl --data-raw '" + data + "' https://example.test/in"));
    click("curlButton");
    auto* draft = find<QPlainTextEdit>("curlDraftEditor");
    tarn::testing::focusInWindow(draft);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_A, Qt::ControlModifier);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_V, Qt::ControlModifier);
    endTurn();

    click("curlImportButton");
    finishBackgroundWork();
    ASSERT_TRUE(vm().activeRequest()->bodyText == data);
    auto* body = find<PiecedTextEdit>("bodyEditor");
    for (int turns = 0; body->isPasting() && turns < 100'000; ++turns)
        endTurn();
    ASSERT_FALSE(body->isPasting());
    ASSERT_GT(body->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(body->verticalScrollBar()->value(), 0);
    EXPECT_EQ(body->textCursor().position(), 0);
    EXPECT_EQ(body->cursorForPosition(QPoint(0, 0)).blockNumber(), 0);
}

} // namespace
} // namespace quiller
