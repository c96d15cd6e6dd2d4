// Random sequences of what a person does to a text, on every field of the
// workbench that edits one, each step checked against a plain reference.

#include "QuillerApp/Views/MCP/MCPInspectorView.h"
#include "QuillerApp/Views/Workbench/ClientUIState.h"
#include "QuillerApp/Views/Workbench/WorkbenchUndoTestSupport.h"

#include <QTextBlock>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quiller {
namespace {

using testing::manyLines;
using testing::oneLine;
using testing::ReferenceText;
using testing::utf8;
using Edit = ReferenceText::Edit;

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

// Where a surface's text lives, and so what switching does to it.
enum class Holder {
    // Each request has its own: a switch shows the other request's text,
    // with a history of its own.
    request,
    // A draft of the workbench that belongs to no request: a switch leaves
    // it, and its history, as they were.
    draft,
    // The view model's, shown on a screen: leaving the screen and coming
    // back shows it afresh, with no history.
    screen,
    // A sheet's draft: no switching while the sheet is open. Closed and
    // opened again, the sheet shows the text the user left in it, and undo
    // goes on through the steps that made it, as in a draft of the workbench:
    // nothing else came in between.
    sheet,
};

// A text that the random editing test drives.
struct EditedSurface {
    const char* what;
    Holder holder;
    // Opens the surface on the first request and returns the field.
    std::function<QWidget*()> open;
    std::function<std::string(const tarn::UUID&)> stored;
    // Gives a request (or, on a screen, the view model) a text as another
    // part of the application would; empty where the first text is pasted.
    std::function<void(const tarn::UUID&, const QString&)> set{};
    // Leaves the screen and comes back; returns the field.
    std::function<QWidget*()> reopen{};
    // What closes the surface at the end.
    std::function<void()> close{};
};

class WorkbenchRandomEditingTest : public testing::WorkbenchUndoTest {
protected:
    void drive(const EditedSurface& surface, unsigned seed, int steps);

    std::unique_ptr<MCPInspectorView> mcp;
    // A draft's text and history stay from one seed to the next (a sheet's
    // across its closing and opening), and so does what is expected of them.
    std::map<std::string, ReferenceText> keptDrafts;
};

// Where a request keeps one of its texts.
using TextOfRequest = std::string& (*)(APIRequestSpec&);

// What a person does to a text (typing, Return, Backspace and Delete also
// at display-piece edges, replacing a selection, small and large pastes,
// cuts, undo, redo, switching to the other request and back), on texts of
// one line and of many, with line separators and pairs, in every field of
// the workbench that edits a text. After every step, what is kept holds
// exactly what the reference says, for both requests where each has its
// own, and the field shows it and reads it back (what its own text() gives
// to whatever takes the text from the editor). QUILLER_EDITING_SEEDS runs more seeds
// (scripts/fuzz does).
TEST_F(WorkbenchRandomEditingTest, RandomEditingKeepsWhatTheUserTyped) {
    const char* const more = std::getenv("QUILLER_EDITING_SEEDS");
    const int seeds = more != nullptr ? std::max(1, std::atoi(more)) : 2;
    constexpr int steps = 90;
    const auto ofRequest = [this](TextOfRequest text) {
        return [this, text](const tarn::UUID& id) {
            APIRequestSpec found = request(id);
            return text(found);
        };
    };
    const auto setIn = [this](TextOfRequest text) {
        return [this, text](const tarn::UUID& id, const QString& value) {
            vm().updateRequest(id, [&](APIRequestSpec& request) { text(request) = utf8(value); });
            finishLaying();
        };
    };
    const auto forBoth = [this](const std::function<void()>& setUp) {
        for (const tarn::UUID& id : {second, first}) {
            showRequest(id);
            setUp();
        }
    };
    const auto onTab = [this](const char* tab, const char* editor, const char* name) {
        return [this, tab, editor, name]() -> QWidget* {
            click(tab);
            return findIn<QLineEdit>(find<QWidget>(editor), name);
        };
    };
    const auto draft = [this](std::string ClientUIState::*text) {
        return [this, text](const tarn::UUID&) { return view->uiState().*text; };
    };
    const std::vector<EditedSurface> surfaces = {
        {"body", Holder::request,
         [&]() -> QWidget* {
             forBoth([&] { click("bodyKind.json"); });
             return body;
         },
         ofRequest([](APIRequestSpec& r) -> std::string& { return r.bodyText; }),
         setIn([](APIRequestSpec& r) -> std::string& { return r.bodyText; })},
        {"GraphQL variables", Holder::request,
         [&]() -> QWidget* {
             forBoth([&] { click("bodyKind.graphql"); });
             return find<PiecedTextEdit>("graphQLVariablesEditor");
         },
         ofRequest([](APIRequestSpec& r) -> std::string& { return r.graphQLVariables; }),
         setIn([](APIRequestSpec& r) -> std::string& { return r.graphQLVariables; })},
        {"URL", Holder::request, [&]() -> QWidget* { return find<QLineEdit>("urlField"); },
         ofRequest([](APIRequestSpec& r) -> std::string& { return r.url; }),
         setIn([](APIRequestSpec& r) -> std::string& { return r.url; })},
        {"bearer token", Holder::request,
         [&]() -> QWidget* {
             for (const tarn::UUID& id : {first, second})
                 vm().updateRequest(id, [](APIRequestSpec& request) {
                     request.auth.kind = RequestAuthKind::bearer;
                 });
             click("editorTab.auth");
             return find<QLineEdit>("bearerTokenField");
         },
         ofRequest([](APIRequestSpec& r) -> std::string& { return r.auth.bearerToken; }),
         setIn([](APIRequestSpec& r) -> std::string& { return r.auth.bearerToken; })},
        {"header value", Holder::draft, onTab("editorTab.headers", "headersEditor", "valueField"),
         draft(&ClientUIState::newHeaderVal)},
        {"assertion value", Holder::draft,
         onTab("editorTab.assertions", "requestEditorPane", "assertExpectedField"),
         draft(&ClientUIState::newAssertExpected)},
        {"MCP arguments", Holder::screen,
         [&]() -> QWidget* {
             mcp = std::make_unique<MCPInspectorView>(vm(), *bridge);
             mcp->resize(1100, 700);
             return findIn<PiecedTextEdit>(mcp.get(), "argumentsEditor");
         },
         [&](const tarn::UUID&) { return vm().mcpArgumentsJSON(); },
         [&](const tarn::UUID&, const QString& text) {
             vm().setMcpArgumentsJSON(utf8(text));
             finishLaying();
         },
         [&]() -> QWidget* {
             // A tab switch destroys the screen; coming back builds a new one.
             mcp.reset();
             endTurn();
             mcp = std::make_unique<MCPInspectorView>(vm(), *bridge);
             mcp->resize(1100, 700);
             return findIn<PiecedTextEdit>(mcp.get(), "argumentsEditor");
         },
         [&] { mcp.reset(); }},
        {"cURL sheet",
         Holder::sheet,
         [&]() -> QWidget* {
             click("curlButton");
             return find<PiecedTextEdit>("curlDraftEditor");
         },
         [&](const tarn::UUID&) { return view->uiState().curlDraft; },
         {},
         {},
         [&] { key(Qt::Key_Escape); }},
    };
    for (const EditedSurface& surface : surfaces) {
        for (int seed = 1; seed <= seeds; ++seed) {
            SCOPED_TRACE(std::string(surface.what) + ", seed " + std::to_string(seed));
            drive(surface, static_cast<unsigned>(seed), steps);
            if (HasFatalFailure())
                return;
        }
    }
}

void WorkbenchRandomEditingTest::drive(const EditedSurface& surface, unsigned seed, int steps) {
    std::mt19937 random(seed);
    const auto below = [&](qsizetype bound) {
        return bound <= 0 ? qsizetype{0}
                          : std::uniform_int_distribution<qsizetype>(0, bound - 1)(random);
    };
    const std::vector<QString> alphabet = {
        QStringLiteral("a"),      QStringLiteral("Z"),          QStringLiteral(" "),
        QStringLiteral(","),      QStringLiteral("\u00E9"),     QStringLiteral("\u00A0"),
        QStringLiteral("\u2028"), QStringLiteral("\U0001F600"),
    };
    edited = surface.open();
    ASSERT_NE(edited, nullptr);
    auto* pieced = qobject_cast<PiecedTextEdit*>(edited);
    auto* line = qobject_cast<QLineEdit*>(edited);
    const auto grouping =
        line ? ReferenceText::Steps::asLineEdit : ReferenceText::Steps::eachAction;
    // A line edit holds one line of a few hundred characters; an editor,
    // one line or many of thousands.
    const QString firstText = line            ? oneLine(300)
                              : seed % 2 == 1 ? oneLine(3000)
                                              : manyLines(6000, random);
    const auto shownText = [&] { return pieced ? pieced->documentText() : line->text(); };
    const auto select = [&](qsizetype position, qsizetype anchor) {
        if (pieced)
            pieced->select(position, anchor);
        else if (anchor == position)
            line->setCursorPosition(static_cast<int>(position));
        else
            line->setSelection(static_cast<int>(anchor), static_cast<int>(position - anchor));
    };

    std::map<tarn::UUID, ReferenceText> reference;
    tarn::UUID shown = first;
    // A place to act at, the caret put there: anywhere, or where a display
    // piece begins or ends, never inside a pair. In a line edit, often where
    // the caret is, so that actions in a row join as its history joins them;
    // its history notes whether the caret moved.
    const auto place = [&] {
        if (line && !line->hasSelectedText() && below(3) == 0)
            return qsizetype{line->cursorPosition()};
        const QString& text = reference[shown].text();
        qsizetype at = below(text.size() + 1);
        if (at > 0 && at < text.size() && text[at].isLowSurrogate())
            --at;
        if (line) {
            if (line->cursorPosition() != at)
                reference[shown].caretMoved();
            line->setCursorPosition(static_cast<int>(at));
            return at;
        }
        pieced->select(at);
        if (below(2) == 0) {
            const QTextBlock block = pieced->document()->findBlockByNumber(
                static_cast<int>(below(pieced->document()->blockCount())));
            QTextCursor cursor = pieced->textCursor();
            cursor.setPosition(below(2) == 0 ? block.position()
                                             : block.position() + block.length() - 1);
            pieced->setTextCursor(cursor);
            at = pieced->caretPosition();
        }
        return at;
    };
    const auto placeSelection = [&] {
        qsizetype from = place();
        qsizetype to = place();
        if (from > to)
            std::swap(from, to);
        select(to, from);
        return std::pair{from, to};
    };
    const auto randomText = [&](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += below(5) == 0 ? QStringLiteral("\n") : alphabet[below(alphabet.size())];
        return text;
    };
    const auto pasteOver = [&](qsizetype from, qsizetype to, const QString& text) {
        const QString before = reference[shown].text();
        paste(text);
        reference[shown].step(
            QString(before).replace(from, to - from, text),
            {from < to ? Edit::selection : Edit::insert, Edit::insert, true, true});
    };

    if (surface.set) {
        if (surface.holder == Holder::request) {
            reference[first] = ReferenceText(firstText, grouping);
            // On every other seed both begin alike: showing the other
            // request then changes no character, and must still start the
            // field's history afresh.
            reference[second] =
                ReferenceText(seed % 2 == 0 ? firstText : QStringLiteral("{\"b\" : 2}"), grouping);
            surface.set(first, reference[first].text());
            surface.set(second, reference[second].text());
            showRequest(first);
        } else {
            reference[first] = ReferenceText(firstText, grouping);
            surface.set(first, firstText);
        }
    } else {
        // The first text is pasted over the whole draft.
        const auto kept = keptDrafts.find(surface.what);
        reference[first] =
            kept != keptDrafts.end()
                ? kept->second
                : ReferenceText(tarn::qt::toQString(surface.stored(first)), grouping);
        const qsizetype end = reference[first].text().size();
        tarn::testing::focusInWindow(edited);
        select(end, 0);
        pasteOver(0, end, firstText);
    }
    const bool switches = surface.holder != Holder::sheet;

    for (int step = 0; step < steps; ++step) {
        ReferenceText& expected = reference[shown];
        const QString before = expected.text();
        // A line edit takes no Return: it sends, or ends the edit.
        qsizetype choice = below(switches ? 105 : 95);
        if (line && choice >= 25 && choice < 32)
            choice -= 7;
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
            expected.step(after, {Edit::insert, Edit::insert});
        } else if (choice < 32) {
            what = "return";
            const qsizetype at = place();
            key(Qt::Key_Return);
            expected.step(QString(before).insert(at, QLatin1Char('\n')));
        } else if (choice < 50) {
            const bool backwards = choice < 42;
            what = backwards ? "backspace" : "delete";
            qsizetype at = place();
            QString after = before;
            for (int i = 0, count = 1 + static_cast<int>(below(3)); i < count; ++i) {
                key(backwards ? Qt::Key_Backspace : Qt::Key_Delete);
                const qsizetype gone = backwards ? unitsBefore(after, at) : unitsAfter(after, at);
                at -= backwards ? gone : 0;
                after.remove(at, gone);
            }
            const Edit edit = backwards ? Edit::remove : Edit::removeForward;
            expected.step(after, {edit, edit, false, false, after != before});
        } else if (choice < 57) {
            what = "select and type";
            const auto [from, to] = placeSelection();
            const QString& character = alphabet[below(4)];
            typeCharacter(character);
            expected.step(QString(before).replace(from, to - from, character),
                          {from < to ? Edit::selection : Edit::insert, Edit::insert, from < to});
        } else if (choice < 66) {
            what = "paste";
            const bool large = below(8) == 0;
            const QString text = !large ? randomText(40)
                                 : line ? oneLine(2000)
                                        : oneLine(PiecedTextEdit::largePasteLength + 4000);
            const auto [from, to] = below(2) == 0 ? placeSelection() : [&] {
                const qsizetype at = place();
                return std::pair{at, at};
            }();
            pasteOver(from, to, text);
        } else if (choice < 71) {
            what = "cut";
            const auto [from, to] = placeSelection();
            key(Qt::Key_X, Qt::ControlModifier);
            if (from < to) {
                EXPECT_EQ(QGuiApplication::clipboard()->text(), before.mid(from, to - from));
            }
            expected.step(QString(before).remove(from, to - from),
                          {Edit::selection, Edit::selection, true, false, from < to});
        } else if (choice < 85) {
            what = "undo";
            undo();
            expected.undo();
        } else if (choice < 95) {
            what = "redo";
            redo();
            expected.redo();
        } else if (surface.holder == Holder::screen) {
            what = "leave and come back";
            edited = surface.reopen();
            pieced = qobject_cast<PiecedTextEdit*>(edited);
            finishLaying();
            expected.forgetSteps();
        } else {
            what = "switch";
            const tarn::UUID other = shown == first ? second : first;
            if (surface.holder == Holder::request && below(2) == 0) {
                // Another part of the application gave the other request
                // this text (a copy of this request, say): showing it
                // changes no character, and must still start the field's
                // history afresh.
                what = "switch to an equal text";
                surface.set(other, before);
                reference[other] = ReferenceText(before, grouping);
            }
            showRequest(other);
            if (surface.holder == Holder::request) {
                shown = other;
                reference[shown].forgetSteps();
            }
        }
        SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
        for (const auto& [id, text] : reference)
            ASSERT_EQ(surface.stored(id), utf8(text.text())) << (id == shown ? "shown" : "other");
        ASSERT_EQ(shownText(), reference[shown].text()) << "shown";
        if (pieced) {
            ASSERT_EQ(pieced->text(), reference[shown].text()) << "the editor's own text";
        }
    }
    if (surface.holder == Holder::draft || surface.holder == Holder::sheet)
        keptDrafts.insert_or_assign(surface.what, reference[first]);
    if (surface.close)
        surface.close();
    edited = body;
}

} // namespace
} // namespace quiller
