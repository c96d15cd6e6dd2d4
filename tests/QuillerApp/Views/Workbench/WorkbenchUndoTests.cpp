// What the user typed is what is kept: undo, redo, paste and switching
// requests in the workbench's text fields, each checked against what the
// user's steps should leave (a plain string and a stack of the user's steps),
// never against the editor's own copy of its text.

#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "QuillerApp/Views/Workbench/ClientUIState.h"
#include "QuillerApp/Views/Workbench/CollectionSidebar.h"
#include "QuillerApp/Views/Workbench/WorkbenchTestSupport.h"
#include "TarnKit/PlatformQt/QtConversions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListView>
#include <QTextBlock>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quiller {
namespace {

using testing::WorkbenchTest;

std::string utf8(const QString& text) {
    return tarn::qt::toStdString(text);
}

// A text and the user's steps on it, as a person expects them to be taken
// back: each step is the text before and after it.
class ReferenceText {
public:
    explicit ReferenceText(QString text = {}) : m_text(std::move(text)) {}

    const QString& text() const { return m_text; }
    // The user changed the text to `after` in one step (a typed run, a
    // paste, a cut, a Return); a step that changed nothing is none.
    void step(QString after) {
        if (after == m_text)
            return;
        m_undo.emplace_back(m_text, after);
        m_redo.clear();
        m_text = std::move(after);
    }
    void undo() {
        if (m_undo.empty())
            return;
        m_text = m_undo.back().first;
        m_redo.push_back(std::move(m_undo.back()));
        m_undo.pop_back();
    }
    void redo() {
        if (m_redo.empty())
            return;
        m_text = m_redo.back().second;
        m_undo.push_back(std::move(m_redo.back()));
        m_redo.pop_back();
    }
    // Another text was shown in between: nothing before can be undone.
    void forgetSteps() {
        m_undo.clear();
        m_redo.clear();
    }

private:
    QString m_text;
    std::vector<std::pair<QString, QString>> m_undo;
    std::vector<std::pair<QString, QString>> m_redo;
};

// Lines of some length, short ones among them, of `units` code units in all.
QString manyLines(qsizetype units, std::mt19937& random) {
    QString text;
    while (text.size() < units) {
        const auto length = std::uniform_int_distribution<int>(0, 90)(random);
        text += QString(length, QLatin1Char('a' + length % 26)) + QStringLiteral(",\"k\" : 1\n");
    }
    return text;
}

QString oneLine(qsizetype units) {
    QString text = QStringLiteral("[");
    for (int i = 0; text.size() < units; ++i)
        text += QStringLiteral("{\"id\":%1,\"n\":\"caf\u00E9\u00A0\U0001F600\"},").arg(i);
    return text + QStringLiteral("0]");
}

// A text that the random editing test drives: the editor, what the model
// holds for a request (for the shown one alone where the text belongs to no
// request), and how a request gets a text from another screen.
struct EditedSurface {
    const char* what;
    // Opens the surface on the first request and returns its editor.
    std::function<PiecedTextEdit*()> open;
    std::function<std::string(const tarn::UUID&)> stored;
    // Empty for a text that belongs to no request: then the first text is
    // pasted in, and requests are not switched.
    std::function<void(const tarn::UUID&, const QString&)> set;
};

class WorkbenchUndoTest : public WorkbenchTest {
protected:
    WorkbenchUndoTest() {
        click("bodyKind.json");
        body = find<PiecedTextEdit>("bodyEditor");
        editor = body;
        first = active().id;
        click("addRequestButton");
        click("bodyKind.json");
        second = active().id;
        showRequest(first);
    }

    // Clicks the request's row in the sidebar, as a person does.
    void showRequest(const tarn::UUID& id) {
        auto* sidebar = find<workbench::CollectionSidebar>("collectionSidebar");
        auto* list = sidebar->findChild<QListView*>();
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            list->scrollTo(index);
            tarn::testing::clickThroughWindow(list->viewport(), list->visualRect(index).center());
            endTurn();
            if (vm().selectedRequestID() == id)
                break;
        }
        ASSERT_EQ(vm().selectedRequestID(), id);
        finishLaying();
    }
    void finishLaying() {
        endTurn();
        while (editor->isPasting())
            endTurn();
        endTurn();
    }
    std::string bodyOf(const tarn::UUID& id) {
        for (const auto& collection : vm().collections())
            for (const auto& request : collection.requests)
                if (request.id == id)
                    return request.bodyText;
        ADD_FAILURE() << "no such request";
        return {};
    }
    void setBody(const tarn::UUID& id, const QString& text) {
        vm().updateRequest(id, [&](APIRequestSpec& request) { request.bodyText = utf8(text); });
        finishLaying();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = {}) {
        tarn::testing::focusInWindow(editor);
        tarn::testing::sendKeyToFocusedWindow(key, modifiers, text);
        finishLaying();
    }
    void typeCharacter(const QString& character) {
        const char16_t upper = character.size() == 1 ? character[0].toUpper().unicode() : 0;
        key(upper > 0 && upper < 0x80 ? static_cast<Qt::Key>(upper) : Qt::Key_unknown,
            Qt::NoModifier, character);
    }
    void paste(const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        key(Qt::Key_V, Qt::ControlModifier);
    }
    void undo() { key(Qt::Key_Z, Qt::ControlModifier); }
    void redo() { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }

    void driveRandomly(const EditedSurface& surface, unsigned seed, int steps,
                       const std::vector<QString>& alphabet);

    PiecedTextEdit* body = nullptr;
    // The editor the keys go to.
    PiecedTextEdit* editor = nullptr;
    tarn::UUID first;
    tarn::UUID second;
};

// The code units Backspace removes before `at`, and Delete after it: a
// character, both halves of a pair.
qsizetype unitsBefore(const QString& text, qsizetype at) {
    if (at == 0)
        return 0;
    return at >= 2 && text[at - 1].isLowSurrogate() && text[at - 2].isHighSurrogate() ? 2 : 1;
}
qsizetype unitsAfter(const QString& text, qsizetype at) {
    if (at == text.size())
        return 0;
    return at + 1 < text.size() && text[at].isHighSurrogate() && text[at + 1].isLowSurrogate() ? 2
                                                                                               : 1;
}

// Random sequences of what a person does to a text (typing, Return,
// Backspace and Delete also at display-piece edges, replacing a selection,
// small and large pastes, cuts, undo, redo, switching to the other request
// and back), on texts of one line and of many, in the request body, the
// GraphQL variables and the cURL sheet. After every step, both requests hold
// exactly what the reference says, and the editor shows it.
// QUILLER_EDITING_SEEDS runs more seeds (scripts/fuzz does).
TEST_F(WorkbenchUndoTest, RandomEditingKeepsWhatTheUserTyped) {
    const char* const more = std::getenv("QUILLER_EDITING_SEEDS");
    const int seeds = more != nullptr ? std::max(1, std::atoi(more)) : 2;
    constexpr int steps = 90;
    const std::vector<QString> alphabet = {
        QStringLiteral("a"),      QStringLiteral("Z"),          QStringLiteral(" "),
        QStringLiteral(","),      QStringLiteral("\u00E9"),     QStringLiteral("\u00A0"),
        QStringLiteral("\u2028"), QStringLiteral("\U0001F600"),
    };
    const auto ofRequest = [&](std::string APIRequestSpec::*text) {
        return [this, text](const tarn::UUID& id) {
            for (const auto& collection : vm().collections())
                for (const auto& request : collection.requests)
                    if (request.id == id)
                        return request.*text;
            ADD_FAILURE() << "no such request";
            return std::string();
        };
    };
    const auto setIn = [&](std::string APIRequestSpec::*text) {
        return [this, text](const tarn::UUID& id, const QString& value) {
            vm().updateRequest(id, [&](APIRequestSpec& request) { request.*text = utf8(value); });
            finishLaying();
        };
    };
    const auto bodyKind = [&](const char* kind) {
        for (const tarn::UUID& id : {second, first}) {
            showRequest(id);
            click(kind);
        }
    };
    const std::vector<EditedSurface> surfaces = {
        {"body",
         [&] {
             bodyKind("bodyKind.json");
             return body;
         },
         ofRequest(&APIRequestSpec::bodyText), setIn(&APIRequestSpec::bodyText)},
        {"GraphQL variables",
         [&] {
             bodyKind("bodyKind.graphql");
             return find<PiecedTextEdit>("graphQLVariablesEditor");
         },
         ofRequest(&APIRequestSpec::graphQLVariables), setIn(&APIRequestSpec::graphQLVariables)},
        {"cURL sheet",
         [&] {
             click("curlButton");
             return find<PiecedTextEdit>("curlDraftEditor");
         },
         [&](const tarn::UUID&) { return view->uiState().curlDraft; },
         {}},
    };
    for (const EditedSurface& surface : surfaces) {
        for (int seed = 1; seed <= seeds; ++seed) {
            SCOPED_TRACE(std::string(surface.what) + ", seed " + std::to_string(seed));
            driveRandomly(surface, static_cast<unsigned>(seed), steps, alphabet);
            if (HasFatalFailure())
                return;
        }
    }
}

void WorkbenchUndoTest::driveRandomly(const EditedSurface& surface, unsigned seed, int steps,
                                      const std::vector<QString>& alphabet) {
    std::mt19937 random(seed);
    const auto below = [&](qsizetype bound) {
        return bound <= 0 ? qsizetype{0}
                          : std::uniform_int_distribution<qsizetype>(0, bound - 1)(random);
    };
    const bool ofRequests = static_cast<bool>(surface.set);
    editor = surface.open();
    ASSERT_NE(editor, nullptr);
    const QString firstText = seed % 2 == 1 ? oneLine(3000) : manyLines(6000, random);
    std::map<tarn::UUID, ReferenceText> reference;
    if (ofRequests) {
        reference[first] = ReferenceText(firstText);
        reference[second] = ReferenceText(QStringLiteral("{\"b\" : 2}"));
        surface.set(first, reference[first].text());
        surface.set(second, reference[second].text());
        showRequest(first);
    } else {
        // The sheet opens with its draft selected: a paste replaces it.
        reference[first] = ReferenceText(tarn::qt::toQString(surface.stored(first)));
        paste(firstText);
        reference[first].step(firstText);
    }
    tarn::UUID shown = first;

    // A place to act at, the caret put there: anywhere, or where a display
    // piece begins or ends, never inside a pair.
    const auto place = [&] {
        const QString& text = reference[shown].text();
        qsizetype at = below(text.size() + 1);
        if (at > 0 && at < text.size() && text[at].isLowSurrogate())
            --at;
        editor->select(at);
        if (below(2) == 0) {
            const QTextBlock block = editor->document()->findBlockByNumber(
                static_cast<int>(below(editor->document()->blockCount())));
            QTextCursor cursor = editor->textCursor();
            cursor.setPosition(below(2) == 0 ? block.position()
                                             : block.position() + block.length() - 1);
            editor->setTextCursor(cursor);
            at = editor->caretPosition();
        }
        return at;
    };
    const auto randomText = [&](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += below(5) == 0 ? QStringLiteral("\n") : alphabet[below(alphabet.size())];
        return text;
    };

    for (int step = 0; step < steps; ++step) {
        ReferenceText& expected = reference[shown];
        const QString before = expected.text();
        const qsizetype choice = below(ofRequests ? 100 : 95);
        std::string what;
        if (choice < 25) {
            what = "type";
            const qsizetype at = place();
            QString after = before;
            qsizetype caret = at;
            for (int i = 0, count = 1 + static_cast<int>(below(4)); i < count; ++i) {
                const QString& character = alphabet[below(alphabet.size())];
                typeCharacter(character);
                after.insert(caret, character);
                caret += character.size();
            }
            expected.step(after);
        } else if (choice < 32) {
            what = "return";
            const qsizetype at = place();
            key(Qt::Key_Return);
            expected.step(QString(before).insert(at, QLatin1Char('\n')));
        } else if (choice < 42) {
            what = "backspace";
            qsizetype at = place();
            QString after = before;
            for (int i = 0, count = 1 + static_cast<int>(below(3)); i < count; ++i) {
                key(Qt::Key_Backspace);
                const qsizetype gone = unitsBefore(after, at);
                after.remove(at - gone, gone);
                at -= gone;
            }
            expected.step(after);
        } else if (choice < 50) {
            what = "delete";
            const qsizetype at = place();
            QString after = before;
            for (int i = 0, count = 1 + static_cast<int>(below(3)); i < count; ++i) {
                key(Qt::Key_Delete);
                after.remove(at, unitsAfter(after, at));
            }
            expected.step(after);
        } else if (choice < 57) {
            what = "select and type";
            qsizetype from = place();
            qsizetype to = place();
            if (from > to)
                std::swap(from, to);
            editor->select(to, from);
            const QString& character = alphabet[below(4)];
            typeCharacter(character);
            expected.step(QString(before).replace(from, to - from, character));
        } else if (choice < 66) {
            what = "paste";
            const bool large = below(8) == 0;
            const QString text =
                large ? oneLine(PiecedTextEdit::largePasteLength + 4000) : randomText(40);
            qsizetype from = place();
            qsizetype to = below(2) == 0 ? from : place();
            if (from > to)
                std::swap(from, to);
            editor->select(to, from);
            paste(text);
            expected.step(QString(before).replace(from, to - from, text));
        } else if (choice < 71) {
            what = "cut";
            qsizetype from = place();
            qsizetype to = place();
            if (from > to)
                std::swap(from, to);
            editor->select(to, from);
            key(Qt::Key_X, Qt::ControlModifier);
            if (from < to) {
                EXPECT_EQ(QGuiApplication::clipboard()->text(), before.mid(from, to - from));
            }
            expected.step(QString(before).remove(from, to - from));
        } else if (choice < 85) {
            what = "undo";
            undo();
            expected.undo();
        } else if (choice < 95) {
            what = "redo";
            redo();
            expected.redo();
        } else {
            what = "switch";
            shown = shown == first ? second : first;
            showRequest(shown);
            reference[shown].forgetSteps();
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        for (const auto& [id, text] : reference)
            ASSERT_EQ(surface.stored(id), utf8(text.text())) << (id == shown ? "shown" : "other");
        ASSERT_EQ(editor->documentText(), reference[shown].text()) << "shown";
    }
    if (!ofRequests)
        key(Qt::Key_Escape);
    editor = body;
}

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
