// The request workbench's editing: the URL bar, the request editor, the
// key-value rows, the cURL sheet and the drawer toggle, driven as a person
// would over a view model of fakes.

#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "QuillerApp/Views/Workbench/WorkbenchTestSupport.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Design/Foundation/Bindings.h"
#include "TarnKit/Design/Glass/TarnGlassButtons.h"
#include "TarnKit/Net/HTTPTransfer.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "support/LargestAllocation.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <functional>
#include <gmock/gmock.h>
#include <string>
#include <vector>

namespace quiller {
namespace {

using testing::LargestAllocationWatch;
using testing::WorkbenchTest;

TEST_F(WorkbenchTest, TypingIntoTheURLKeepsFocusAndCursorAndSavesEveryKeystroke) {
    auto* url = find<QLineEdit>("urlField");
    url->setFocus();
    url->selectAll();
    press(url, Qt::Key_Delete);
    const std::size_t before = saves();
    const tarn::UUID id = active().id;

    const std::string typed = "abc";
    for (std::size_t i = 0; i < typed.size(); ++i) {
        type(url, QString(QChar(typed[i])));
        ASSERT_EQ(active().url, typed.substr(0, i + 1));
        ASSERT_EQ(saves(), before + i + 1);
        ASSERT_TRUE(url->hasFocus());
        ASSERT_EQ(url->cursorPosition(), static_cast<int>(i + 1));
    }
    EXPECT_EQ(active().id, id);
    EXPECT_EQ(url->text(), QStringLiteral("abc"));

    // The name field renames the request, keystroke by keystroke.
    auto* name = find<QLineEdit>("requestNameField");
    name->setFocus();
    name->end(false);
    type(name, QStringLiteral("!"));
    EXPECT_EQ(active().name, "HTTPBin JSON Get!");
    EXPECT_EQ(saves(), before + 4);
}

TEST_F(WorkbenchTest, AChangeFromElsewhereRefreshesTheFieldsWithoutWritingBack) {
    auto* url = find<QLineEdit>("urlField");
    const std::size_t before = saves();
    editActive([](APIRequestSpec& request) {
        request.url = "https://elsewhere.test/";
        request.method = TarnHTTPMethod::patch;
    });
    EXPECT_EQ(url->text(), QStringLiteral("https://elsewhere.test/"));
    EXPECT_EQ(find<QComboBox>("methodPicker")->currentText(), QStringLiteral("PATCH"));
    EXPECT_EQ(saves(), before) << "a refresh wrote the model back";
}

TEST_F(WorkbenchTest, AnEditThatArrivesAfterTheSelectionIsGoneIsDroppedUnsaved) {
    auto* url = find<QLineEdit>("urlField");
    tarn::testing::focusInWindow(url);
    const std::size_t before = saves();
    // The workspace loses every request; the fields still stand until the
    // turn ends, and a keystroke arrives in between.
    std::vector<APIRequestCollection> emptied = vm().collections();
    for (APIRequestCollection& collection : emptied)
        collection.requests.clear();
    vm().setCollections(emptied);
    tarn::testing::sendKeyToFocusedWindow(Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    find<QPlainTextEdit>("bodyEditor")->setFocus();
    tarn::testing::sendKeyToFocusedWindow(Qt::Key_Y, Qt::NoModifier, QStringLiteral("y"));
    EXPECT_EQ(saves(), before);
    for (const APIRequestCollection& collection : vm().collections())
        EXPECT_TRUE(collection.requests.empty());

    endTurn();
    EXPECT_FALSE(find<QWidget>("urlCard")->isVisible()) << "the main column is empty";
    EXPECT_FALSE(find<QWidget>("workbenchPanes")->isVisible());
    EXPECT_TRUE(find<QWidget>("collectionSidebar")->isVisible());
}

// While its send is out, Send reads Stop in the interface's language and a
// press of it, or Escape in the window, stops the send: the button reads Send
// again, and the hung send's late end shows nothing - no response, no error
// toast, no history entry.
TEST_F(WorkbenchTest, SendReadsStopWhileSendingAndStopsTheSendOnAPressOrEscape) {
    // A send that ends only as a stopped one does.
    execution->onExecute = [](const auto& call, std::stop_token stop) {
        if (stop.stop_requested())
            throw tarn::PlatformError(tarn::kURLErrorDomain, tarn::URLErrorCode::cancelled,
                                      "cancelled");
        return testing::makeSnapshot(call.spec.name);
    };
    struct Case {
        const char* label;
        tarn::TarnLanguage language;
        bool byEscape;
        QString send;
        QString stop;
        const char* stoppedEntry;
    };
    const Case cases[] = {
        {"press, English", tarn::TarnLanguage::en, false, QStringLiteral("Send (Ctrl+\u21A9)"),
         QStringLiteral("Stop"), "Stopped before the response arrived."},
        {"Escape, Turkish", tarn::TarnLanguage::tr, true,
         QStringLiteral("G\u00F6nder (Ctrl+\u21A9)"), QStringLiteral("Durdur"),
         "Yan\u0131t gelmeden durduruldu."},
    };
    auto* send = find<tarn::TarnPrimaryButton>("sendButton");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vm().setLanguage(c.language);
        endTurn();
        EXPECT_EQ(send->text(), c.send);
        const std::size_t job = background->size();
        click(send);
        ASSERT_TRUE(vm().isSending());
        EXPECT_TRUE(send->isEnabled());
        EXPECT_TRUE(send->property("busy").toBool());
        EXPECT_EQ(send->text(), c.stop);

        if (c.byEscape)
            press(find<QLineEdit>("urlField"), Qt::Key_Escape);
        else
            click(send);
        EXPECT_TRUE(background->stopRequested(job));
        EXPECT_FALSE(vm().isSending());
        EXPECT_FALSE(send->property("busy").toBool());
        EXPECT_EQ(send->text(), c.send);

        finishBackgroundWork();
        EXPECT_FALSE(vm().latestResponse());
        // The request may have reached the server: the attempt stays in the
        // history, saying it was stopped, and nothing else is announced.
        ASSERT_FALSE(vm().executionHistory().empty());
        EXPECT_EQ(vm().executionHistory().front().errorMessage, c.stoppedEntry);
        EXPECT_EQ(vm().toastMessage(), std::nullopt);
    }
}

// With a sheet open, Escape belongs to the sheet: it closes, and the send
// goes on until Escape comes to the workbench itself.
TEST_F(WorkbenchTest, EscapeClosesAnOpenSheetBeforeItStopsTheSend) {
    click("sendButton");
    ASSERT_TRUE(vm().isSending());
    click("curlButton");
    auto* sheet = find<QWidget>("curlImportSheet");
    ASSERT_TRUE(sheet->isVisible());
    press(find<QPlainTextEdit>("curlDraftEditor"), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(vm().isSending()) << "Escape in the sheet stopped the send";

    press(find<QLineEdit>("urlField"), Qt::Key_Escape);
    EXPECT_FALSE(vm().isSending());
}

// Return in the URL sends afresh while a send is out: the first one stops.
TEST_F(WorkbenchTest, ReturnInTheURLSendsAfreshWhileASendIsOut) {
    click("sendButton");
    const std::size_t first = background->size() - 1;
    press(find<QLineEdit>("urlField"), Qt::Key_Return);
    EXPECT_TRUE(background->stopRequested(first));
    EXPECT_TRUE(vm().isSending());
    finishBackgroundWork();
    EXPECT_FALSE(vm().isSending());
    EXPECT_EQ(execution->executeCalls.size(), 2u);
    EXPECT_EQ(vm().responseHistory().size(), 1u) << "the stopped send's response showed";
}

TEST_F(WorkbenchTest, EachBodyKindShowsItsOwnEditorsAndKeepsTheBodyText) {
    editActive([](APIRequestSpec& request) { request.bodyText = "{\"kept\":true}"; });
    struct Case {
        const char* button;
        RequestBodyKind kind;
        bool editor;
        bool graphQL;
    };
    const Case cases[] = {
        {"bodyKind.json", RequestBodyKind::json, true, false},
        {"bodyKind.graphql", RequestBodyKind::graphql, true, true},
        {"bodyKind.rawText", RequestBodyKind::rawText, true, false},
        {"bodyKind.formURLEncoded", RequestBodyKind::formURLEncoded, true, false},
        {"bodyKind.none", RequestBodyKind::none, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        const std::size_t before = saves();
        click(c.button);
        EXPECT_EQ(active().bodyKind, c.kind);
        EXPECT_EQ(saves(), before + 1);
        EXPECT_EQ(active().bodyText, "{\"kept\":true}");
        EXPECT_EQ(find<QWidget>("bodyEditor")->isVisible(), c.editor);
        EXPECT_EQ(find<QWidget>("noBody")->isVisible(), !c.editor);
        EXPECT_EQ(find<QWidget>("graphQLSection")->isVisible(), c.graphQL);
        EXPECT_EQ(find<QWidget>("schemaExplorerButton")->isVisible(), c.graphQL);
        EXPECT_TRUE(find<tarn::TarnGlassButton>(c.button)->isActive());
    }
}

TEST_F(WorkbenchTest, TheBodyEditorWritesEveryKeystrokeAndKeepsItsCursorAndUndo) {
    click("bodyKind.json");
    auto* body = find<QPlainTextEdit>("bodyEditor");
    body->setFocus();
    body->selectAll();
    press(body, Qt::Key_Delete);
    type(body, QStringLiteral("{}"));
    QTextCursor cursor = body->textCursor();
    cursor.setPosition(1);
    body->setTextCursor(cursor);
    type(body, QStringLiteral("a"));
    EXPECT_EQ(active().bodyText, "{a}");
    EXPECT_EQ(body->textCursor().position(), 2);
    EXPECT_TRUE(qobject_cast<PiecedTextEdit*>(body)->canUndo());
}

// The editor's text as the model holds texts (and a copy of it whole gives).
std::string editorText(const QPlainTextEdit* editor) {
    if (const auto* pieced = qobject_cast<const PiecedTextEdit*>(editor))
        return tarn::qt::toStdString(pieced->text());
    return tarn::qt::toStdString(tarn::bindings::plainText(editor));
}

// A JSON body of about `bytes` bytes, lines of two-, three- and four-byte
// characters among the ASCII.
std::string largeBody(std::size_t bytes) {
    std::string body = "[\n";
    for (int i = 0; body.size() < bytes; ++i)
        body += "  {\"id\" : " + std::to_string(i) +
                ", \"name\" : \"caf\u00E9 \u20AC \U0001F44D\u00A0\"},\n";
    return body + "  0\n]";
}

// Edits of every kind, each checked against the editor: typing ASCII and
// other characters, line breaks, deleting both ways across a line break and
// a character of two code units, replacing a selection, undo and redo, and
// edits made around a change from another screen.
TEST_F(WorkbenchTest, EveryKindOfBodyEditLeavesTheModelHoldingTheEditorsText) {
    click("bodyKind.json");
    const std::string initial = largeBody(4'000);
    editActive([&](APIRequestSpec& request) { request.bodyText = initial; });
    auto* body = find<QPlainTextEdit>("bodyEditor");
    ASSERT_EQ(editorText(body), initial);
    const auto caretAt = [&](int position, int anchor = -1) {
        QTextCursor cursor = body->textCursor();
        cursor.setPosition(anchor < 0 ? position : anchor);
        if (anchor >= 0)
            cursor.setPosition(position, QTextCursor::KeepAnchor);
        body->setTextCursor(cursor);
    };
    // Just after the first emoji as the editor shows it now: its two code
    // units stand right before.
    const auto afterEmoji = [&] {
        return static_cast<int>(
            body->document()->toPlainText().indexOf(QStringLiteral("\U0001F44D")) + 2);
    };
    struct Step {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Step> steps = {
        {"type at the start",
         [&] {
             caretAt(0);
             type(body, QStringLiteral("a\u00E9"));
         }},
        {"type after a pair",
         [&] {
             caretAt(afterEmoji());
             type(body, QStringLiteral("\u20ACz"));
         }},
        {"delete a pair backwards",
         [&] {
             caretAt(afterEmoji());
             press(body, Qt::Key_Backspace);
         }},
        {"break a line before a pair",
         [&] {
             caretAt(afterEmoji() - 2);
             press(body, Qt::Key_Return);
         }},
        {"join lines",
         [&] {
             caretAt(2);
             press(body, Qt::Key_Backspace);
         }},
        {"delete forwards across a line end",
         [&] {
             caretAt(body->document()->findBlockByNumber(3).position() - 1);
             press(body, Qt::Key_Delete);
         }},
        {"replace a selection over lines",
         [&] {
             caretAt(300, 40);
             type(body, QStringLiteral("R"));
         }},
        {"undo",
         [&] {
             tarn::testing::focusInWindow(body);
             tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z, Qt::ControlModifier);
             endTurn();
         }},
        {"type at the end",
         [&] {
             caretAt(body->document()->characterCount() - 1);
             press(body, Qt::Key_Return);
             type(body, QStringLiteral("}"));
         }},
        {"another screen changes the body",
         [&] {
             editActive([](APIRequestSpec& request) { request.bodyText.insert(0, "// note\n"); });
         }},
        {"type after that change",
         [&] {
             caretAt(3);
             type(body, QStringLiteral("q"));
         }},
        {"another screen changes the URL",
         [&] { editActive([](APIRequestSpec& request) { request.url += "/more"; }); }},
        {"another screen changes the body just before a key",
         [&] {
             caretAt(4);
             tarn::testing::focusInWindow(body);
             vm().updateRequest(active().id,
                                [](APIRequestSpec& request) { request.bodyText += "\n"; });
             tarn::testing::typeInFocusedWindow(QStringLiteral("k"));
             endTurn();
         }},
        {"type after that",
         [&] {
             caretAt(5);
             type(body, QStringLiteral("w"));
         }},
    };
    for (const Step& step : steps) {
        step.act();
        ASSERT_EQ(active().bodyText, editorText(body)) << step.what;
    }
    // Redo what the undo took back.
    tarn::testing::focusInWindow(body);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    endTurn();
    EXPECT_EQ(active().bodyText, editorText(body)) << "redo";
}

// A body of megabytes: a keystroke reaches the model and the window without a
// copy of the whole text, and without a save of it; the quit right after the
// last keystroke writes it.
TEST_F(WorkbenchTest, TypingIntoALargeBodyCopiesNoWholeTextAndTheQuitSavesTheLastKeystroke) {
    click("bodyKind.json");
    const std::string initial = largeBody(2u << 20);
    editActive([&](APIRequestSpec& request) { request.bodyText = initial; });
    const tarn::UUID id = active().id;
    auto* body = find<PiecedTextEdit>("bodyEditor");
    // A body of megabytes goes into the editor over several turns.
    while (body->isPasting())
        endTurn();
    QTextCursor cursor = body->textCursor();
    cursor.setPosition(body->document()->characterCount() / 2);
    body->setTextCursor(cursor);
    // Once, not per keystroke: the document's buffer grows for the typing.
    type(body, QStringLiteral("ab"));
    background->runAll();
    const std::size_t saved = workspaceStore->saves.size();

    std::size_t largest = 0;
    {
        const LargestAllocationWatch watch;
        type(body, QStringLiteral("x\u00E9\u20AC"));
        press(body, Qt::Key_Backspace);
        press(body, Qt::Key_Return);
        largest = watch.largest();
    }
    if (LargestAllocationWatch::available()) {
        EXPECT_GT(largest, 0u) << "the watch saw no allocation at all";
        EXPECT_LT(largest, initial.size() / 16) << "a keystroke copied the whole body";
    }
    const std::string typed = editorText(body);
    EXPECT_EQ(typed.size(), initial.size() + std::string("abx\u00E9\n").size());
    EXPECT_EQ(active().bodyText, typed);
    background->runAll();
    EXPECT_EQ(workspaceStore->saves.size(), saved) << "a keystroke saved the large body";

    // Quit at once.
    view.reset();
    bridge.reset();
    viewModel.reset();
    ASSERT_GT(workspaceStore->saves.size(), saved);
    const QuillerWorkspacePayload& last = workspaceStore->saves.back();
    const APIRequestSpec* stored = nullptr;
    for (const APIRequestCollection& collection : last.collections)
        for (const APIRequestSpec& request : collection.requests)
            if (request.id == id)
                stored = &request;
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->bodyText, typed);
}

TEST_F(WorkbenchTest, TheKeyValuePlusButtonAddsOnlyAKeyThatIsNotTheEmptyString) {
    click("editorTab.headers");
    auto* editor = find<QWidget>("headersEditor");
    auto* key = findIn<QLineEdit>(editor, "keyField");
    auto* value = findIn<QLineEdit>(editor, "valueField");
    auto* add = findIn<QAbstractButton>(editor, "addRowButton");
    struct Case {
        QString key;
        QString value;
        bool added;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("orphan"), false},
        {QStringLiteral(" "), QString(), true},
        {QStringLiteral("X-Trace"), QString(), true},
        {QStringLiteral("X-Trace"), QStringLiteral("second"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString() + "=" + c.value.toStdString());
        retype(key, c.key);
        retype(value, c.value);
        const std::size_t rowsBefore = active().headers.size();
        const std::size_t before = saves();
        click(add);
        ASSERT_EQ(active().headers.size(), rowsBefore + (c.added ? 1 : 0));
        EXPECT_EQ(saves(), before + (c.added ? 1 : 0));
        if (c.added) {
            const KeyValueRow row = active().headers.back();
            EXPECT_EQ(QString::fromStdString(row.key), c.key);
            EXPECT_EQ(QString::fromStdString(row.value), c.value);
            EXPECT_TRUE(row.isEnabled);
            EXPECT_FALSE(row.isSecret);
            EXPECT_TRUE(key->text().isEmpty());
            EXPECT_TRUE(value->text().isEmpty());
            EXPECT_TRUE(view->uiState().newHeaderVal.empty());
        } else {
            EXPECT_EQ(value->text(), c.value) << "the value draft stays";
        }
    }
    // Duplicate keys are both listed.
    EXPECT_EQ(static_cast<int>(editor->findChildren<QWidget*>(QStringLiteral("row")).size()),
              static_cast<int>(active().headers.size()));

    // Return in either field adds nothing.
    type(key, QStringLiteral("K"));
    type(value, QStringLiteral("V"));
    const std::size_t rows = active().headers.size();
    press(key, Qt::Key_Return);
    press(value, Qt::Key_Return);
    EXPECT_EQ(active().headers.size(), rows);

    // Each tab keeps its own draft.
    click("editorTab.params");
    auto* params = find<QWidget>("paramsEditor");
    EXPECT_TRUE(findIn<QLineEdit>(params, "keyField")->text().isEmpty());
    click("editorTab.headers");
    EXPECT_EQ(key->text(), QStringLiteral("K"));
}

TEST_F(WorkbenchTest, DeletingAKeyValueRowRemovesThatRowOnly) {
    editActive([](APIRequestSpec& request) {
        request.queryParams = {KeyValueRow{.key = "page", .value = "1"},
                               KeyValueRow{.key = "page", .value = "1", .isEnabled = false},
                               KeyValueRow{.key = "token", .value = "s3cret", .isSecret = true}};
    });
    click("editorTab.params");
    auto* params = find<QWidget>("paramsEditor");
    auto rows = params->findChildren<QWidget*>(QStringLiteral("row"));
    ASSERT_EQ(rows.size(), 3);
    // A secret value shows in clear.
    EXPECT_EQ(findIn<QLabel>(rows[2], "rowTrail")->text(), QStringLiteral("s3cret"));
    const tarn::UUID second = active().queryParams[1].id;
    const tarn::UUID first = active().queryParams[0].id;
    click(findIn<QAbstractButton>(rows[0], "deleteRowButton"));
    ASSERT_EQ(active().queryParams.size(), 2u);
    EXPECT_EQ(active().queryParams[0].id, second);
    EXPECT_NE(active().queryParams[0].id, first);
}

TEST_F(WorkbenchTest, AnAssertionTakesThePathDraftEvenWhileItsFieldIsHidden) {
    click("editorTab.assertions");
    auto* kind = find<QComboBox>("assertKindPicker");
    auto* path = find<QLineEdit>("assertPathField");
    EXPECT_EQ(kind->currentText(), QStringLiteral("Status =="));
    EXPECT_EQ(find<QLineEdit>("assertExpectedField")->text(), QStringLiteral("200"));
    EXPECT_FALSE(path->isVisible());

    choose(kind, 2); // "JSONPath =="
    ASSERT_TRUE(path->isVisible());
    path->setFocus();
    type(path, QStringLiteral("$.id"));
    choose(kind, 0);
    EXPECT_FALSE(path->isVisible());

    const std::size_t rules = active().assertions.size();
    const std::size_t before = saves();
    click("addAssertionButton");
    EXPECT_EQ(saves(), before + 1);
    click("addAssertionButton");
    EXPECT_EQ(saves(), before + 2);
    ASSERT_EQ(active().assertions.size(), rules + 2);
    const ResponseAssertionRule a = active().assertions[rules];
    const ResponseAssertionRule b = active().assertions[rules + 1];
    for (const ResponseAssertionRule& rule : {a, b}) {
        EXPECT_EQ(rule.kind, AssertionKind::statusEquals);
        EXPECT_EQ(rule.targetPath, "$.id");
        EXPECT_EQ(rule.expectedValue, "200");
        EXPECT_TRUE(rule.isEnabled);
    }
    EXPECT_NE(a.id, b.id);

    // Rows read "label path expected"; an empty path leaves two blanks.
    auto* list = find<QWidget>("assertionRules");
    auto rows = list->findChildren<QWidget*>(QStringLiteral("row"));
    ASSERT_EQ(static_cast<std::size_t>(rows.size()), rules + 2);
    EXPECT_EQ(findIn<QLabel>(rows[0], "rowLead")->text(), QStringLiteral("Status ==  200"));
    EXPECT_EQ(findIn<QLabel>(rows.back(), "rowLead")->text(), QStringLiteral("Status == $.id 200"));

    click(findIn<QAbstractButton>(rows[static_cast<qsizetype>(rules)], "deleteRowButton"));
    ASSERT_EQ(active().assertions.size(), rules + 1);
    EXPECT_EQ(active().assertions.back().id, b.id);
}

TEST_F(WorkbenchTest, AuthKindsShowTheirFieldsAndKeepTheOthersValues) {
    click("editorTab.auth");
    auto* kind = find<QComboBox>("authKindPicker");
    choose(kind, 1); // bearer
    auto* token = find<QLineEdit>("bearerTokenField");
    ASSERT_TRUE(token->isVisible());
    token->setFocus();
    type(token, QStringLiteral("t0k"));
    EXPECT_EQ(active().auth.bearerToken, "t0k");

    choose(kind, 2); // basic
    EXPECT_FALSE(token->isVisible());
    EXPECT_TRUE(find<QLineEdit>("basicUsernameField")->isVisible());
    auto* password = find<QLineEdit>("basicPasswordField");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    choose(kind, 3); // API key header
    EXPECT_EQ(find<QLineEdit>("apiKeyHeaderNameField")->text(), QStringLiteral("X-API-Key"));
    choose(kind, 0);
    for (const char* field : {"bearerTokenField", "basicUsernameField", "basicPasswordField",
                              "apiKeyHeaderNameField", "apiKeyValueField"})
        EXPECT_FALSE(find<QWidget>(field)->isVisible()) << field;
    EXPECT_EQ(active().auth.kind, RequestAuthKind::none);
    EXPECT_EQ(active().auth.bearerToken, "t0k");
}

// The password field and the password it edits never disagree: undo takes
// back what was typed there and nothing else. Right after the request opens
// there is nothing to take back, so the stored password stays, shown and
// sent; a letter typed is taken back by Ctrl+Z or the context menu's Undo and
// put back by Redo, each written to the request.
TEST_F(WorkbenchTest, UndoInThePasswordFieldTakesBackOnlyWhatWasTypedThere) {
    const std::vector<APIRequestSpec> requests = vm().collections().front().requests;
    ASSERT_GE(requests.size(), 2u);
    vm().updateRequest(requests[0].id, [](APIRequestSpec& request) {
        request.auth.kind = RequestAuthKind::basic;
        request.auth.basicUsername = "admin";
        request.auth.basicPassword = "hunter2";
    });
    vm().setSelectedRequestID(requests[1].id);
    endTurn();
    click("editorTab.auth");
    vm().setSelectedRequestID(requests[0].id);
    endTurn();
    auto* password = find<QLineEdit>("basicPasswordField");
    ASSERT_TRUE(password->isVisible());
    ASSERT_EQ(password->echoMode(), QLineEdit::Password);
    const std::size_t savesBefore = saves();
    const auto agree = [&](const char* expected) {
        EXPECT_EQ(password->text().toStdString(), expected);
        EXPECT_EQ(active().auth.basicPassword, expected);
    };

    tarn::testing::focusInWindow(password);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z, Qt::ControlModifier);
    endTurn();
    agree("hunter2");
    EXPECT_EQ(saves(), savesBefore) << "an undo with nothing typed changed the request";

    const struct Step {
        const char* what;
        std::function<void()> act;
        const char* password;
    } steps[] = {
        {"x typed", [&] { type(password, QStringLiteral("x")); }, "hunter2x"},
        {"Ctrl+Z",
         [&] {
             tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z, Qt::ControlModifier);
             endTurn();
         },
         "hunter2"},
        {"Ctrl+Z with nothing more typed",
         [&] {
             tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z, Qt::ControlModifier);
             endTurn();
         },
         "hunter2"},
        {"Ctrl+Shift+Z",
         [&] {
             tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z,
                                                    Qt::ControlModifier | Qt::ShiftModifier);
             endTurn();
         },
         "hunter2x"},
        {"Undo in the context menu",
         [&] {
             tarn::testing::clickThroughWindow(password, std::nullopt, Qt::RightButton);
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             ASSERT_NE(menu, nullptr) << "no context menu";
             ASSERT_TRUE(menu->actions().front()->isEnabled());
             tarn::testing::chooseInMenu(menu, menu->actions().front());
             endTurn();
         },
         "hunter2"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        agree(step.password);
    }
}

TEST_F(WorkbenchTest, SwitchingRequestsKeepsTheTabsAndTheDrafts) {
    click("editorTab.headers");
    auto* key = findIn<QLineEdit>(find<QWidget>("headersEditor"), "keyField");
    key->setFocus();
    type(key, QStringLiteral("Half"));
    click("responseTab.code");

    const APIRequestCollection& collection = vm().collections().front();
    vm().setSelectedRequestID(collection.requests[1].id);
    endTurn();
    EXPECT_EQ(find<QLineEdit>("requestNameField")->text(), QStringLiteral("Echo POST Payload"));
    EXPECT_TRUE(find<tarn::TarnGlassButton>("editorTab.headers")->isActive());
    EXPECT_TRUE(find<tarn::TarnGlassButton>("responseTab.code")->isActive());
    EXPECT_EQ(key->text(), QStringLiteral("Half"));
    EXPECT_EQ(view->uiState().newHeaderKey, "Half");
}

TEST_F(WorkbenchTest, TheCurlSheetImportsItsDraftAndKeepsIt) {
    click("curlButton");
    auto* sheet = find<QWidget>("curlImportSheet");
    auto* draft = find<QPlainTextEdit>("curlDraftEditor");
    ASSERT_TRUE(sheet->isVisible());
    EXPECT_TRUE(view->uiState().showCurlImporter);
    EXPECT_EQ(draft->toPlainText().toStdString(), ClientUIState::sampleCurl);
    const auto selectedBefore = vm().selectedRequestID();

    click("curlImportButton");
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(view->uiState().showCurlImporter);
    // The import reads the command's files off the main thread; it lands
    // in one turn and the panes show it in the next.
    background->runAll();
    endTurn();
    endTurn();
    const APIRequestSpec imported = vm().collections().front().requests.front();
    EXPECT_EQ(imported.method, TarnHTTPMethod::post);
    EXPECT_EQ(imported.url, "https://httpbin.org/post");
    EXPECT_EQ(vm().selectedRequestID(), imported.id);
    EXPECT_NE(vm().selectedRequestID(), selectedBefore);
    EXPECT_EQ(find<QLineEdit>("urlField")->text(), QStringLiteral("https://httpbin.org/post"));

    // Reopened: the same text. Edited and cancelled: the edit stays.
    click("curlButton");
    EXPECT_EQ(draft->toPlainText().toStdString(), ClientUIState::sampleCurl);
    draft->selectAll();
    type(draft, QStringLiteral("nonsense"));
    click("curlCancelButton");
    EXPECT_FALSE(sheet->isVisible());
    click("curlButton");
    EXPECT_EQ(draft->toPlainText(), QStringLiteral("nonsense"));

    // A command that cannot be read: the sheet closes, nothing is added, the
    // draft stays and the view model says why.
    const std::size_t requests = vm().collections().front().requests.size();
    click("curlImportButton");
    EXPECT_FALSE(sheet->isVisible());
    background->runAll();
    endTurn();
    EXPECT_EQ(vm().collections().front().requests.size(), requests);
    EXPECT_TRUE(vm().toastIsError());
    click("curlButton");
    EXPECT_EQ(draft->toPlainText(), QStringLiteral("nonsense"));

    // Escape dismisses it like Cancel.
    press(draft, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(view->uiState().showCurlImporter);
}

// The sheet opens with its draft selected in the focused editor, so that a
// pasted command (a plain Ctrl+V) or a keystroke replaces the sample instead
// of joining it, and Import makes the pasted request alone.
TEST_F(WorkbenchTest, TheCurlSheetOpensWithItsDraftSelectedSoAPasteReplacesIt) {
    const QString command = QStringLiteral("curl https://example.test/items -H 'X-Trace: 1'");
    QGuiApplication::clipboard()->setText(command);
    click("curlButton");
    auto* draft = find<QPlainTextEdit>("curlDraftEditor");
    tarn::testing::activateWindowOf(draft);
    ASSERT_EQ(QApplication::focusWidget(), draft);
    EXPECT_EQ(draft->textCursor().selectedText(), draft->toPlainText());

    tarn::testing::pressKeyInFocusedWindow(Qt::Key_V, Qt::ControlModifier);
    endTurn();
    EXPECT_EQ(draft->toPlainText(), command);
    EXPECT_EQ(view->uiState().curlDraft, command.toStdString());
    click("curlImportButton");
    finishBackgroundWork();
    const APIRequestSpec imported = active();
    EXPECT_EQ(imported.method, TarnHTTPMethod::get);
    EXPECT_EQ(imported.url, "https://example.test/items");
    EXPECT_EQ(imported.bodyText, "");

    // Opened again: the draft left from before is selected as well.
    click("curlButton");
    tarn::testing::activateWindowOf(draft);
    tarn::testing::typeInFocusedWindow("c");
    endTurn();
    EXPECT_EQ(view->uiState().curlDraft, "c");
}

TEST_F(WorkbenchTest, TheDrawerOpensWithAFreshDrawerAndClosesWithTheToggle) {
    int made = 0;
    QPointer<QWidget> drawer;
    APIClientWorkbenchView::setGraphQLDrawerFactory(
        [&](QuillerViewModel&, ViewModelBridge&, QWidget* parent) {
            ++made;
            drawer = new QWidget(parent);
            return drawer.data();
        });
    // The toggle shows only for GraphQL bodies.
    auto* toggle = find<tarn::TarnGlassButton>("schemaExplorerButton");
    EXPECT_FALSE(toggle->isVisible());
    editActive([](APIRequestSpec& request) { request.bodyKind = RequestBodyKind::graphql; });
    ASSERT_TRUE(toggle->isVisible());

    // Wide enough for both panes' minimum widths beside the drawer.
    view->resize(1440, 760);
    endTurn();
    auto* host = find<QWidget>("graphQLDrawerHost");
    const int splitWidth = find<QWidget>("workbenchSplit")->width();
    click(toggle);
    EXPECT_TRUE(vm().showGraphQLSchemaExplorer());
    EXPECT_TRUE(toggle->isActive());
    EXPECT_TRUE(find<tarn::TarnGlassButton>("introspectButton")->isActive());
    EXPECT_TRUE(host->isVisible());
    EXPECT_EQ(host->width(), APIClientWorkbenchView::drawerWidth);
    EXPECT_EQ(made, 1);
    ASSERT_TRUE(drawer);
    EXPECT_EQ(drawer->parentWidget(), host);
    endTurn(); // the layout follows in the next turn
    EXPECT_EQ(find<QWidget>("workbenchSplit")->width(),
              splitWidth - APIClientWorkbenchView::drawerWidth - 12);

    // Leaving GraphQL hides the toggle, not the drawer.
    click("bodyKind.json");
    EXPECT_FALSE(toggle->isVisible());
    EXPECT_TRUE(host->isVisible());

    vm().setShowGraphQLSchemaExplorer(false);
    endTurn();
    EXPECT_FALSE(host->isVisible());
    EXPECT_FALSE(drawer) << "a closed drawer is deleted";
    endTurn();
    EXPECT_EQ(find<QWidget>("workbenchSplit")->width(), splitWidth);

    // Each opening builds a new drawer, so its own state starts afresh.
    click("bodyKind.graphql");
    click(toggle);
    EXPECT_EQ(made, 2);
    click(toggle);
    EXPECT_FALSE(vm().showGraphQLSchemaExplorer());
}

// At the studio's default width the open drawer and both panes stand side by
// side, each whole; and the screen asks for the width it then needs, so a
// narrower window grows instead of laying one pane under another.
TEST_F(WorkbenchTest, TheOpenDrawerCoversNoPaneAtTheDefaultWidth) {
    APIClientWorkbenchView::setGraphQLDrawerFactory(
        [](QuillerViewModel&, ViewModelBridge&, QWidget* parent) { return new QWidget(parent); });
    const int closedMinimum = view->minimumSizeHint().width();
    view->resize(1280, 760);
    vm().setShowGraphQLSchemaExplorer(true);
    endTurn();
    endTurn();

    auto* column = find<QWidget>("workbenchMainColumn");
    const auto placed = [&](const char* name) {
        auto* widget = find<QWidget>(name);
        return QRect(widget->mapTo(column, QPoint(0, 0)), widget->size());
    };
    const QRect editor = placed("editorCard");
    const QRect inspector = placed("inspectorCard");
    const QRect drawer = placed("graphQLDrawerHost");
    EXPECT_EQ(drawer.width(), APIClientWorkbenchView::drawerWidth);
    EXPECT_FALSE(editor.intersects(inspector));
    EXPECT_FALSE(inspector.intersects(drawer)) << "the inspector lies under the drawer";
    for (const QRect& pane : {editor, inspector, drawer})
        EXPECT_TRUE(column->rect().contains(pane)) << "a pane is cut off";
    EXPECT_THAT(tarn::testing::controlsOutOfPointerReach(view.get()), ::testing::IsEmpty());

    EXPECT_GT(view->minimumSizeHint().width(), closedMinimum);
    EXPECT_LE(view->minimumSizeHint().width(), 1280);
}

// The body editor's introspection button reads Stop while the fetch runs and
// stops it; then it starts a fetch again.
TEST_F(WorkbenchTest, IntrospectionReadsStopWhileFetchingAndStopsTheFetch) {
    click("bodyKind.graphql");
    auto* introspect = find<tarn::TarnGlassButton>("introspectButton");
    EXPECT_EQ(introspect->text(), QStringLiteral("Introspect Schema"));
    click(introspect);
    EXPECT_TRUE(vm().isIntrospectingGraphQL());
    EXPECT_TRUE(vm().showGraphQLSchemaExplorer());
    EXPECT_TRUE(introspect->isEnabled());
    EXPECT_EQ(introspect->text(), QStringLiteral("Stop"));
    click(introspect);
    EXPECT_FALSE(vm().isIntrospectingGraphQL());
    EXPECT_EQ(introspect->text(), QStringLiteral("Introspect Schema"));
    finishBackgroundWork();
    EXPECT_EQ(vm().graphQLSchema(), std::nullopt) << "the stopped fetch's schema showed";

    click(introspect);
    finishBackgroundWork();
    EXPECT_FALSE(vm().isIntrospectingGraphQL());
    EXPECT_TRUE(vm().graphQLSchema());
    EXPECT_EQ(execution->introspectionCalls.size(), 2u);
}

} // namespace
} // namespace quiller
