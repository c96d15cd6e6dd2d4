#pragma once

// What the user typed is what is kept: the fixture of the undo, redo, paste
// and request-switch tests of the workbench's text fields, and the plain
// reference their results are checked against (a string and a stack of the
// user's steps), never the editor's own copy of its text.

#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "QuillerApp/Views/Workbench/CollectionSidebar.h"
#include "QuillerApp/Views/Workbench/WorkbenchTestSupport.h"
#include "TarnKit/PlatformQt/QtConversions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quiller::testing {

inline std::string utf8(const QString& text) {
    return tarn::qt::toStdString(text);
}

// A text and the user's steps on it, as a person expects them to be taken
// back: each step is the text before and after it.
class ReferenceText {
public:
    // What one action of the user's does to a field's history, where the
    // field groups actions as QLineEdit does: edits of one kind in a row
    // (typing, Backspace, Delete) are one step, unless the caret was placed
    // elsewhere in between; taking out a selection starts a step, and what
    // follows it at once joins that step; a paste is a step of its own.
    enum class Edit { insert, remove, removeForward, selection };
    struct Action {
        Edit first = Edit::insert;
        Edit last = Edit::insert;
        // Whether the action ends the step before it, and the one it makes.
        bool separateBefore = false;
        bool separateAfter = false;
        // Whether it changed anything at all (a character may give way to
        // the same one).
        bool edits = true;
    };
    // Whether each action of the user's is a step of its own (the long-text
    // editors, where placing the caret always ends a typed run), or actions
    // group as in a QLineEdit.
    enum class Steps { eachAction, asLineEdit };

    explicit ReferenceText(QString text = {}, Steps steps = Steps::eachAction)
        : m_text(std::move(text)), m_steps(steps) {}

    const QString& text() const { return m_text; }
    // The user changed the text to `after` in one action; where each action
    // is a step, one that changed nothing is none.
    void step(QString after) { step(std::move(after), Action{}); }
    void step(QString after, const Action& action) {
        if (m_steps == Steps::eachAction) {
            if (after == m_text)
                return;
            m_undo.push_back({m_text, after});
        } else {
            if (!action.edits)
                return;
            const bool separated =
                m_undo.empty() || m_sealed || m_separate || action.separateBefore;
            const Edit before = m_undo.empty() ? Edit::selection : m_undo.back().last;
            const bool kindChanged = before != action.first && before != Edit::selection &&
                                     action.first != Edit::selection;
            if (separated || kindChanged)
                m_undo.push_back({m_text, after, action.last, separated && !m_undo.empty()});
            else
                m_undo.back() = {m_undo.back().before, after, action.last, m_undo.back().sealed};
            m_separate = action.separateAfter;
            m_sealed = false;
        }
        m_redo.clear();
        m_text = std::move(after);
    }
    // The caret was put at another place: whatever comes next is a step of
    // its own.
    void caretMoved() { m_separate = true; }
    void undo() {
        if (m_undo.empty())
            return;
        m_text = m_undo.back().before;
        // Where the step began a new one after a separation, the next
        // action cannot join the step before it.
        m_sealed = m_undo.back().sealed;
        m_redo.push_back(std::move(m_undo.back()));
        m_undo.pop_back();
    }
    void redo() {
        if (m_redo.empty())
            return;
        m_text = m_redo.back().after;
        m_undo.push_back(std::move(m_redo.back()));
        m_redo.pop_back();
        m_sealed = !m_redo.empty() && m_redo.back().sealed;
    }
    // Another text was shown in between: nothing before can be undone.
    void forgetSteps() {
        m_undo.clear();
        m_redo.clear();
        m_sealed = false;
    }

private:
    struct Step {
        QString before;
        QString after;
        Edit last = Edit::insert;
        // Whether it began after a separation from the step before it.
        bool sealed = false;
    };
    QString m_text;
    Steps m_steps;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    bool m_separate = false;
    bool m_sealed = false;
};

// Lines of some length, short ones among them, of `units` code units in all.
inline QString manyLines(qsizetype units, std::mt19937& random) {
    QString text;
    while (text.size() < units) {
        const auto length = std::uniform_int_distribution<int>(0, 90)(random);
        text += QString(length, QLatin1Char('a' + length % 26)) + QStringLiteral(",\"k\" : 1\n");
    }
    return text;
}

inline QString oneLine(qsizetype units) {
    QString text = QStringLiteral("[");
    for (int i = 0; text.size() < units; ++i)
        text += QStringLiteral("{\"id\":%1,\"n\":\"caf\u00E9\u00A0\U0001F600\"},").arg(i);
    return text + QStringLiteral("0]");
}

// Two requests with JSON bodies, the first shown; keys go to `edited`.
class WorkbenchUndoTest : public WorkbenchTest {
protected:
    WorkbenchUndoTest() {
        click("bodyKind.json");
        body = find<PiecedTextEdit>("bodyEditor");
        edited = body;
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
    // Ends turns until no change is being laid into the field.
    void finishLaying() {
        endTurn();
        if (auto* pieced = qobject_cast<PiecedTextEdit*>(edited))
            while (pieced->isPasting())
                endTurn();
        endTurn();
    }
    APIRequestSpec request(const tarn::UUID& id) {
        for (const auto& collection : vm().collections())
            for (const auto& request : collection.requests)
                if (request.id == id)
                    return request;
        ADD_FAILURE() << "no such request";
        return {};
    }
    std::string bodyOf(const tarn::UUID& id) { return request(id).bodyText; }
    void setBody(const tarn::UUID& id, const QString& text) {
        vm().updateRequest(id, [&](APIRequestSpec& request) { request.bodyText = utf8(text); });
        finishLaying();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = {}) {
        tarn::testing::focusInWindow(edited);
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

    PiecedTextEdit* body = nullptr;
    // The field the keys go to: a PiecedTextEdit or a QLineEdit.
    QWidget* edited = nullptr;
    tarn::UUID first;
    tarn::UUID second;
};

} // namespace quiller::testing
