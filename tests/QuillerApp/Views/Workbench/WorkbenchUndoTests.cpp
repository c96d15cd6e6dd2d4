// What the user typed is what is kept: undo, redo, paste and switching
// requests in the workbench's text fields, each checked against what the
// user's steps should leave, never against the editor's own copy of its text.

#include "QuillerApp/Views/Workbench/ClientUIState.h"
#include "QuillerApp/Views/Workbench/WorkbenchUndoTestSupport.h"

#include <QInputMethodEvent>
#include <QTextBlock>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quiller {
namespace {

using testing::manyLines;
using testing::oneLine;
using testing::utf8;
using testing::WorkbenchUndoTest;

// The text fields of a request, each on its tab.
struct RequestField {
    const char* what;
    const char* tab;
    const char* name;
    std::function<std::string(const APIRequestSpec&)> value;
};
const std::vector<RequestField>& requestFields() {
    static const std::vector<RequestField> fields = {
        {"body", "editorTab.body", "bodyEditor",
         [](const APIRequestSpec& r) { return r.bodyText; }},
        {"URL", "editorTab.body", "urlField", [](const APIRequestSpec& r) { return r.url; }},
        {"bearer token", "editorTab.auth", "bearerTokenField",
         [](const APIRequestSpec& r) { return r.auth.bearerToken; }},
    };
    return fields;
}

// The first Ctrl+Z after a request is shown, on opening it and after a
// switch from another, takes back nothing: showing a text is no edit. Nor
// does one after a switch between requests whose field holds the same
// value, once something was typed into the first.
TEST_F(WorkbenchUndoTest, AnUndoRightAfterShowingARequestChangesNothing) {
    const auto setUp = [&](const tarn::UUID& id, const std::string& text) {
        vm().updateRequest(id, [&](APIRequestSpec& request) {
            request.bodyText = text;
            request.url = "https://" + text + ".test/";
            request.auth.kind = RequestAuthKind::bearer;
            request.auth.bearerToken = "token-" + text;
        });
    };
    const auto undoAndRedoIn = [&](QWidget* field) {
        tarn::testing::clickThroughWindow(field);
        tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z, Qt::ControlModifier);
        tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z, Qt::ControlModifier);
        finishLaying();
    };
    for (const bool sameValues : {false, true}) {
        setUp(first, sameValues ? "same" : "first");
        setUp(second, sameValues ? "same" : "second");
        finishLaying();
        for (const RequestField& field : requestFields()) {
            SCOPED_TRACE(std::string(field.what) + (sameValues ? ", same values" : ""));
            auto* widget = find<QWidget>(field.name);
            for (const tarn::UUID& id : {first, second, first}) {
                showRequest(id);
                click(field.tab);
                const APIRequestSpec before = active();
                undoAndRedoIn(widget);
                EXPECT_EQ(field.value(active()), field.value(before));
                EXPECT_TRUE(active() == before);
                // Typed and taken back by keys: the same value, with a
                // history.
                tarn::testing::pressKeyInFocusedWindow(Qt::Key_End);
                tarn::testing::typeInFocusedWindow("x");
                tarn::testing::pressKeyInFocusedWindow(Qt::Key_Backspace);
                finishLaying();
                ASSERT_TRUE(active() == before);
            }
        }
    }
}

// One Ctrl+Z in a one-line field takes back one step of the user's, as the
// field's own history groups keys (and as the random editing test expects
// them): a typed run, a run of Backspace, a paste; a caret put elsewhere ends
// a step; what is typed right after a selection was taken out belongs to
// that step. The request holds what the field shows after each.
TEST_F(WorkbenchUndoTest, OneUndoInALineFieldTakesBackOneStep) {
    using tarn::testing::pressKeyInFocusedWindow;
    using tarn::testing::typeInFocusedWindow;
    const auto paste = [](const char* text) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
        pressKeyInFocusedWindow(Qt::Key_V, Qt::ControlModifier);
    };
    struct Case {
        const char* what;
        std::function<void()> keys;
        // The field's text after each Ctrl+Z, from "ab" as it began.
        std::vector<std::string> undone;
    };
    const std::vector<Case> cases = {
        {"a typed run", [] { typeInFocusedWindow("cd"); }, {"ab"}},
        {"a caret moved in between",
         [] {
             typeInFocusedWindow("c");
             pressKeyInFocusedWindow(Qt::Key_Left);
             typeInFocusedWindow("d");
         },
         {"abc", "ab"}},
        {"Backspace after typing",
         [] {
             typeInFocusedWindow("c");
             pressKeyInFocusedWindow(Qt::Key_Backspace);
             pressKeyInFocusedWindow(Qt::Key_Backspace);
         },
         {"abc", "ab"}},
        {"typing after a paste",
         [&] {
             paste("XY");
             typeInFocusedWindow("z");
         },
         {"abXY", "ab"}},
        {"typing over a selection",
         [] {
             pressKeyInFocusedWindow(Qt::Key_Left, Qt::ShiftModifier);
             typeInFocusedWindow("cd");
         },
         {"ab"}},
        {"typing right after a cut",
         [] {
             pressKeyInFocusedWindow(Qt::Key_Left, Qt::ShiftModifier);
             pressKeyInFocusedWindow(Qt::Key_X, Qt::ControlModifier);
             typeInFocusedWindow("c");
         },
         {"ab"}},
    };
    auto* url = find<QLineEdit>("urlField");
    edited = url;
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        vm().updateRequest(first, [](APIRequestSpec& request) { request.url = "ab"; });
        showRequest(second);
        showRequest(first);
        tarn::testing::clickThroughWindow(url);
        pressKeyInFocusedWindow(Qt::Key_End);
        each.keys();
        // One more than there are steps: the last takes back nothing.
        std::vector<std::string> undone = each.undone;
        undone.push_back(undone.back());
        for (const std::string& text : undone) {
            undo();
            EXPECT_EQ(active().url, text);
            EXPECT_EQ(utf8(url->text()), text);
        }
    }
    edited = body;
}

// One Ctrl+Z takes back one typed key, on a body of one line and on one of
// many: the editor's own splitting of the block it types into is no step.
TEST_F(WorkbenchUndoTest, OneUndoTakesBackOneTypedKey) {
    std::mt19937 random(7);
    const std::vector<std::pair<const char*, QString>> bodies = {
        {"one line", oneLine(20'000)},
        {"many lines", manyLines(20'000, random)},
    };
    for (const auto& [what, text] : bodies) {
        SCOPED_TRACE(what);
        setBody(first, text);
        body->select(text.size() / 2);
        body->repaint();
        typeCharacter(QStringLiteral("x"));
        ASSERT_EQ(bodyOf(first), utf8(QString(text).insert(text.size() / 2, QLatin1Char('x'))));
        undo();
        EXPECT_EQ(bodyOf(first), utf8(text));
        redo();
        EXPECT_EQ(bodyOf(first), utf8(QString(text).insert(text.size() / 2, QLatin1Char('x'))));
    }
}

// A large paste that is still being laid in when the user clicks another
// request belongs to the request it was pasted into, whole; the other
// request keeps its body byte for byte. Undo in the other takes back none
// of it.
TEST_F(WorkbenchUndoTest, ASwitchDuringALargePasteLeavesTheOtherRequestAsItWas) {
    const QString pasted = oneLine(6 * PiecedTextEdit::largePasteLength);
    setBody(first, QStringLiteral("{}"));
    setBody(second, QStringLiteral("{\"b\":2}"));
    showRequest(first);
    body->select(1);
    QGuiApplication::clipboard()->setText(pasted);
    tarn::testing::focusInWindow(body);
    tarn::testing::sendKeyToFocusedWindow(Qt::Key_V, Qt::ControlModifier);
    endTurn();
    ASSERT_TRUE(body->isPasting()) << "the paste went in at once; the test needs a larger one";
    showRequest(second);
    EXPECT_EQ(bodyOf(second), "{\"b\":2}");
    EXPECT_EQ(bodyOf(first), utf8(QStringLiteral("{") + pasted + QStringLiteral("}")));
    undo();
    EXPECT_EQ(bodyOf(second), "{\"b\":2}");
    EXPECT_EQ(body->documentText(), QStringLiteral("{\"b\":2}"));
    showRequest(first);
    EXPECT_EQ(body->documentText(), QStringLiteral("{") + pasted + QStringLiteral("}"));
}

// A body the editor shows otherwise than it is stored (carriage returns,
// bytes that are not UTF-8) keeps those bytes: a keystroke changes only
// where it was typed.
TEST_F(WorkbenchUndoTest, AKeystrokeKeepsTheBytesAroundIt) {
    const std::vector<std::pair<const char*, std::string>> bodies = {
        {"CRLF", "{\r\n  \"a\" : 1,\r\n  \"b\" : 2\r\n}"},
        {"CR", "{\r  \"a\" : 1\r}"},
        {"invalid UTF-8", "{\"a\" : \"\xFF\xFE\", \r\n \"b\" : \"\xC3\"}"},
    };
    for (const auto& [what, held] : bodies) {
        SCOPED_TRACE(what);
        const std::string& stored = held;
        vm().updateRequest(first, [&](APIRequestSpec& request) { request.bodyText = stored; });
        showRequest(second);
        showRequest(first);
        // After the first character, then at the end.
        body->select(1);
        typeCharacter(QStringLiteral("x"));
        EXPECT_EQ(bodyOf(first), std::string(stored).insert(1, "x"));
        body->select(body->text().size());
        typeCharacter(QStringLiteral("y"));
        EXPECT_EQ(bodyOf(first), std::string(stored).insert(1, "x") + "y");
        undo();
        undo();
        EXPECT_EQ(bodyOf(first), stored);
    }
}

// Undo and redo in the cURL sheet give back the pasted command exactly, and
// Backspace where a display piece begins deletes the character before it:
// the imported request's body is the quoted data, with no line break that a
// display piece stood for.
TEST_F(WorkbenchUndoTest, UndoAndRedoInTheCurlSheetImportThePastedCommand) {
    const QString data = oneLine(5000);
    const QString command = QStringLiteral("curl https://example.test/in -H 'Content-Type: "
                                           "application/json' --data-raw '") +
                            data + QStringLiteral("'");
    click("curlButton");
    auto* draft = find<PiecedTextEdit>("curlDraftEditor");
    tarn::testing::activateWindowOf(draft);
    QGuiApplication::clipboard()->setText(command);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_V, Qt::ControlModifier);
    endTurn();
    ASSERT_EQ(view->uiState().curlDraft, utf8(command));
    ASSERT_GT(draft->document()->blockCount(), 2) << "the command is shown in display pieces";

    // Where the third piece begins.
    QTextCursor cursor = draft->textCursor();
    cursor.setPosition(draft->document()->begin().next().next().position());
    draft->setTextCursor(cursor);
    const qsizetype at = draft->caretPosition();
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Backspace);
    endTurn();
    EXPECT_EQ(view->uiState().curlDraft, utf8(QString(command).remove(at - 1, 1)));
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z, Qt::ControlModifier);
    endTurn();
    EXPECT_EQ(view->uiState().curlDraft, utf8(command));

    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z, Qt::ControlModifier);
    endTurn();
    EXPECT_EQ(view->uiState().curlDraft, ClientUIState::sampleCurl);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    endTurn();
    EXPECT_EQ(view->uiState().curlDraft, utf8(command));
    click("curlImportButton");
    finishBackgroundWork();
    EXPECT_EQ(active().url, "https://example.test/in");
    EXPECT_EQ(active().bodyText, utf8(data));
}

// A line separator typed (or committed by an input method) is the text's
// own, as a pasted one is: it is kept as U+2028, never as a line break.
TEST_F(WorkbenchUndoTest, ATypedLineSeparatorIsKept) {
    setBody(first, QStringLiteral("ab"));
    body->select(1);
    typeCharacter(QStringLiteral("\u2028"));
    EXPECT_EQ(bodyOf(first), "a\u2028b");
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("\u2028"));
    // As the platform's input context delivers it: to the focus object.
    tarn::testing::focusInWindow(body);
    QCoreApplication::sendEvent(QGuiApplication::focusObject(), &commit);
    finishLaying();
    EXPECT_EQ(bodyOf(first), "a\u2028\u2028b");
}

} // namespace
} // namespace quiller
