#include "QuillerApp/ViewModels/BoundedText.h"
#include "QuillerApp/Views/MCP/MCPInspectorView.h"
#include "QuillerApp/Views/Shared/PaneText.h"
#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "QuillerApp/Views/Shared/ScreenTestSupport.h"
#include "QuillerCore/Engine/MCPToolSampleArguments.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Design/Foundation/Bindings.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "TarnKit/Text/UnicodeText.h"
#include "support/PointerInput.h"
#include "support/QtViewModelTest.h"

#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quiller {
namespace {

using Field = QuillerViewModelField;
using testing::child;
using testing::click;
using testing::typeText;

const std::vector<MCPToolDescriptor> tools = {
    {"echo", "Echoes the message back",
     R"({"type":"object","properties":{"message":{"type":"string"}}})"},
    {"add", "Adds two numbers",
     R"({"type":"object","properties":{"a":{"type":"number"},"b":{"type":"integer"}}})"},
    {"sampleLLM", "Samples from an LLM", "not json"},
};

class MCPViewTest : public testing::QtViewModelTest {
protected:
    MCPViewTest() {
        m_counter =
            vm().addObserver([this](const ViewModelChange& change) { ++writes[change.field]; });
        view = std::make_unique<MCPInspectorView>(vm(), *bridge);
        view->resize(1100, 700);
        view->show();
        endTurn();
    }

    QAbstractButton* button(const char* name) { return child<QAbstractButton>(view.get(), name); }
    QPlainTextEdit* editor() { return child<QPlainTextEdit>(view.get(), "argumentsEditor"); }
    QWidget* row(const std::string& name) {
        for (QWidget* found : view->findChildren<QWidget*>(QStringLiteral("toolRow")))
            if (child<QLabel>(found, "toolName")->text().toStdString() == name)
                return found;
        throw std::runtime_error("no row for " + name);
    }
    // The names of the highlighted rows.
    std::vector<std::string> highlighted() {
        std::vector<std::string> names;
        for (const MCPToolDescriptor& tool : tools)
            if (row(tool.name)->property("selected").toBool())
                names.push_back(tool.name);
        return names;
    }
    void listTools() {
        vm().setMcpTools(tools);
        endTurn();
    }

    // The view model outlives this fixture's members: the counter goes first.
    ~MCPViewTest() override { vm().removeObserver(m_counter); }

    std::map<Field, int> writes;
    std::unique_ptr<MCPInspectorView> view;
    QuillerViewModel::ObserverToken m_counter = 0;
};

TEST_F(MCPViewTest, TheButtonsFollowTheBusyFlagAndTheToolName) {
    const struct {
        std::string toolName;
        bool busy;
        bool discover;
        bool call;
    } cases[] = {
        {"", false, true, false},
        {" ", false, true, true}, // blanks are a name: the server answers for it
        {"no-such-tool", false, true, true},
        {"echo", true, false, false},
        {"", true, false, false},
    };
    for (const auto& c : cases) {
        vm().setSelectedMCPToolName(c.toolName);
        vm().setIsInspectingMCP(c.busy);
        endTurn();
        const std::string label = "name '" + c.toolName + "', busy " + std::to_string(c.busy);
        EXPECT_EQ(button("discoverToolsButton")->isEnabled(), c.discover) << label;
        EXPECT_EQ(button("callToolButton")->isEnabled(), c.call) << label;
        EXPECT_TRUE(child<QLineEdit>(view.get(), "mcpCommandField")->isEnabled()) << label;
        EXPECT_TRUE(editor()->isEnabled()) << label;
    }
}

TEST_F(MCPViewTest, ATapSelectsTheToolAndResetsItsArgumentsEveryTime) {
    EXPECT_EQ(child<QLabel>(view.get(), "toolsHeading")->text(),
              QStringLiteral("Discovered Tools (0)"));
    EXPECT_EQ(child<QPlainTextEdit>(view.get(), "mcpOutput")->toPlainText(), QStringLiteral("—"));
    listTools();
    EXPECT_EQ(child<QLabel>(view.get(), "toolsHeading")->text(),
              QStringLiteral("Discovered Tools (3)"));
    EXPECT_TRUE(highlighted().empty());

    const struct { std::string tool; } taps[] = {{"add"}, {"echo"}, {"echo"}, {"sampleLLM"}};
    for (const auto& tap : taps) {
        // Whatever was typed is overwritten, also for the tool already selected.
        editor()->setFocus();
        tarn::testing::focusInWindow(editor());
        tarn::testing::typeInFocusedWindow("x");
        endTurn();
        click(row(tap.tool));
        endTurn();
        EXPECT_EQ(vm().selectedMCPToolName(), tap.tool);
        std::string schema;
        for (const MCPToolDescriptor& tool : tools)
            if (tool.name == tap.tool)
                schema = tool.inputSchemaJSON;
        EXPECT_EQ(vm().mcpArgumentsJSON(),
                  CollectionRunnerAndBenchmarkEngine::sampleArgumentsJSON(schema))
            << tap.tool;
        EXPECT_EQ(qobject_cast<PiecedTextEdit*>(editor())->documentText().toStdString(),
                  vm().mcpArgumentsJSON());
        EXPECT_EQ(child<QLineEdit>(view.get(), "toolNameField")->text().toStdString(), tap.tool);
        EXPECT_EQ(highlighted(), std::vector<std::string>{tap.tool});
    }
}

TEST_F(MCPViewTest, TypingANameWritesOncePerKeystrokeAndHighlightsTheMatchingRow) {
    listTools();
    auto* name = child<QLineEdit>(view.get(), "toolNameField");
    const std::string typed = "echo";
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const int before = writes[Field::selectedMCPToolName];
        typeText(name, QString(QChar(typed[i])));
        endTurn();
        EXPECT_EQ(writes[Field::selectedMCPToolName], before + 1) << "keystroke " << i + 1;
        EXPECT_EQ(vm().selectedMCPToolName(), typed.substr(0, i + 1));
        EXPECT_EQ(highlighted().empty(), i + 1 < typed.size()) << "only the exact name highlights";
        EXPECT_EQ(name->cursorPosition(), static_cast<int>(i + 1));
    }
    EXPECT_EQ(highlighted(), std::vector<std::string>{"echo"});
    EXPECT_EQ(writes[Field::mcpArgumentsJSON], 0) << "typing a name leaves the arguments alone";
}

TEST_F(MCPViewTest, TheArgumentsEditorWritesOncePerKeystrokeAndIgnoresAnEqualModelValue) {
    editor()->setFocus();
    editor()->selectAll();
    tarn::testing::focusInWindow(editor());
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Delete);
    endTurn();
    const QString typed = QStringLiteral("{\"ad\":\"Gül\"}");
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const int before = writes[Field::mcpArgumentsJSON];
        tarn::testing::sendKeyToFocusedWindow(Qt::Key_unknown, Qt::NoModifier, typed.mid(i, 1));
        endTurn();
        ASSERT_EQ(writes[Field::mcpArgumentsJSON], before + 1) << "keystroke " << i + 1;
        ASSERT_EQ(vm().mcpArgumentsJSON(), typed.left(i + 1).toStdString());
    }

    // The model announces the text the editor already shows: nothing moves.
    QTextCursor cursor = editor()->textCursor();
    cursor.setPosition(3);
    editor()->setTextCursor(cursor);
    vm().setMcpArgumentsJSON(typed.toStdString());
    endTurn();
    EXPECT_EQ(editor()->textCursor().position(), 3);
    auto* arguments = qobject_cast<PiecedTextEdit*>(editor());
    ASSERT_NE(arguments, nullptr);
    EXPECT_TRUE(arguments->canUndo());
}

// Arguments too large to be shown in one turn, typed into: each key writes
// the model, and the model's value coming back neither loads the text again
// nor takes the caret and the undo history.
TEST_F(MCPViewTest, TypingIntoLargeArgumentsKeepsTheCaretAndTheUndoHistory) {
    auto* arguments = qobject_cast<PiecedTextEdit*>(editor());
    ASSERT_NE(arguments, nullptr);
    std::string large = "{\"a\":\"";
    large += std::string(static_cast<std::size_t>(PiecedTextEdit::largePasteLength) + 1000, 'q');
    large += "\"}";
    vm().setMcpArgumentsJSON(large);
    endTurn();
    while (arguments->isPasting())
        endTurn();
    arguments->select(1);
    tarn::testing::focusInWindow(arguments);
    for (const char* key : {"x", "y"}) {
        tarn::testing::typeInFocusedWindow(key);
        endTurn();
        ASSERT_FALSE(arguments->isPasting()) << "the model's value was loaded again";
    }
    EXPECT_EQ(vm().mcpArgumentsJSON(), std::string(large).insert(1, "xy"));
    EXPECT_EQ(arguments->caretPosition(), 3);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Z, Qt::ControlModifier);
    endTurn();
    EXPECT_EQ(vm().mcpArgumentsJSON(), large);
}

TEST_F(MCPViewTest, DiscoveryFillsTheListTheNameAndTheOutput) {
    mcp->onInspect = [](const testing::FakeMCPInspector::Call&, std::stop_token) {
        return MCPInspectorPort::Inspection{tools, R"({"jsonrpc":"2.0","id":1})"};
    };
    click(button("discoverToolsButton"));
    endTurn();
    EXPECT_EQ(button("discoverToolsButton")->text(), QStringLiteral("Stop"))
        << "busy while the server runs";
    EXPECT_FALSE(button("callToolButton")->isEnabled());
    background->runAll();
    endTurn();
    endTurn();
    EXPECT_EQ(button("discoverToolsButton")->text(), QStringLiteral("Discover Tools"));
    EXPECT_TRUE(button("discoverToolsButton")->isEnabled());
    EXPECT_EQ(highlighted(), std::vector<std::string>{"echo"}) << "the first tool is selected";
    EXPECT_EQ(child<QPlainTextEdit>(view.get(), "mcpOutput")->toPlainText(),
              QStringLiteral(R"({"jsonrpc":"2.0","id":1})"));
}

// The button that started the server reads Stop while it runs, the other one
// waits; Stop, or Escape in the window, ends the run quietly: the output keeps
// what it showed and no toast follows.
TEST_F(MCPViewTest, TheRunningButtonReadsStopAndStopsTheServer) {
    struct Case {
        const char* label;
        const char* started;
        const char* other;
        bool byEscape;
        tarn::TarnLanguage language;
        QString stop;
    };
    const Case cases[] = {
        {"discovery, Stop", "discoverToolsButton", "callToolButton", false, tarn::TarnLanguage::en,
         QStringLiteral("Stop")},
        {"tool call, Escape", "callToolButton", "discoverToolsButton", true, tarn::TarnLanguage::tr,
         QStringLiteral("Durdur")},
    };
    vm().setSelectedMCPToolName("echo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        vm().setLanguage(c.language);
        endTurn();
        const QString label = button(c.started)->text();
        click(button(c.started));
        ASSERT_TRUE(vm().isInspectingMCP());
        EXPECT_TRUE(button(c.started)->isEnabled());
        EXPECT_EQ(button(c.started)->text(), c.stop);
        EXPECT_FALSE(button(c.other)->isEnabled());

        if (c.byEscape) {
            tarn::testing::focusInWindow(editor());
            tarn::testing::pressKeyInFocusedWindow(Qt::Key_Escape);
            endTurn();
        } else {
            click(button(c.started));
        }
        EXPECT_FALSE(vm().isInspectingMCP());
        EXPECT_EQ(button(c.started)->text(), label);
        EXPECT_TRUE(button(c.other)->isEnabled());
        background->runAll();
        endTurn();
        EXPECT_EQ(child<QPlainTextEdit>(view.get(), "mcpOutput")->toPlainText(),
                  MCPInspectorView::emptyOutput());
        EXPECT_EQ(vm().toastMessage(), std::nullopt);
    }
}

TEST_F(MCPViewTest, SwitchingTheLanguageChangesOnlyTheTranslatedTexts) {
    const struct {
        tarn::TarnLanguage language;
        const char* heading;
        const char* tools;
        const char* discover;
        const char* call;
    } cases[] = {
        {tarn::TarnLanguage::tr, "Model Context Protocol (MCP) Stdio Test Stüdyosu",
         "Keşfedilen Araçlar (0)", "Araçları Keşfet", "Aracı Çalıştır"},
        {tarn::TarnLanguage::en, "Model Context Protocol (MCP) Stdio Inspector",
         "Discovered Tools (0)", "Discover Tools", "Call Tool"},
    };
    for (const auto& c : cases) {
        vm().setLanguage(c.language);
        endTurn();
        EXPECT_EQ(child<QLabel>(view.get(), "mcpHeading")->text(), QString::fromUtf8(c.heading));
        EXPECT_EQ(child<QLabel>(view.get(), "toolsHeading")->text(), QString::fromUtf8(c.tools));
        EXPECT_EQ(button("discoverToolsButton")->text(), QString::fromUtf8(c.discover));
        EXPECT_EQ(button("callToolButton")->text(), QString::fromUtf8(c.call));
        EXPECT_EQ(child<QLineEdit>(view.get(), "toolNameField")->placeholderText(),
                  QStringLiteral("Tool Name"));
    }
}

// Processor time the calling thread has used, in milliseconds.
double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The longest time one event-loop turn held the thread until `done` holds:
// the most processor time the thread used between two firings of a 1 ms
// timer. Processor time, not the clock: on a busy machine the scheduler
// may pause the thread for longer than any turn takes.
double longestTurnUntil(const std::function<bool()>& done) {
    double lastFired = threadMilliseconds();
    double longest = 0;
    QEventLoop loop;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        const double now = threadMilliseconds();
        longest = std::max(longest, now - lastFired);
        lastFired = now;
        if (done())
            loop.quit();
    });
    QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
    probe.start();
    loop.exec();
    return longest;
}

// A server that floods its output fails with an error quoting all of it:
// the toast shows its first line, the pane the end of it, and the window
// keeps turning.
TEST_F(MCPViewTest, AFloodedErrorReachesToastAndPaneCutAndNeverHoldsTheWindow) {
    const std::string firstLine = "MCP server did not answer within 15 s. Output:";
    const std::string flood(std::size_t{16} << 20, 'x');
    const struct {
        tarn::TarnLanguage language;
        std::string leftOut;
    } cases[] = {
        {tarn::TarnLanguage::en, "earlier bytes left out]"},
        {tarn::TarnLanguage::tr, "bayt gösterilmiyor]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.language));
        vm().setLanguage(c.language);
        mcp->onInspect = [&](const testing::FakeMCPInspector::Call&,
                             std::stop_token) -> MCPInspectorPort::Inspection {
            throw tarn::PlatformError("Quiller", 1, firstLine + " " + flood + "\nlast words");
        };
        vm().setMcpRawLog("");
        click(button("discoverToolsButton"));
        background->runAll();
        auto* output = child<QPlainTextEdit>(view.get(), "mcpOutput");
        const double longest = longestTurnUntil([&] {
            return !vm().isInspectingMCP() && output->toPlainText().endsWith(u"last words");
        });
        // Laying the whole flood out in one turn holds the thread for
        // seconds; a bounded pane costs a few milliseconds. The bound sits
        // far above that, where a sanitizer build on two busy cores stays
        // (it was seen at 54 ms there).
        EXPECT_LT(longest, 500.0);

        ASSERT_TRUE(vm().toastMessage());
        const std::string& toast = *vm().toastMessage();
        EXPECT_EQ(tarn::text::characterCount(toast), boundedText::toastCharacters + 1);
        EXPECT_EQ(toast.rfind(firstLine, 0), 0u) << "the error's first line";
        EXPECT_EQ(toast.substr(toast.size() - 3), "\u2026");

        // The pane receives the end of the output after a line that says
        // how much was left out...
        const std::string& log = vm().mcpRawLog();
        const std::size_t lineEnd = log.find('\n');
        ASSERT_NE(lineEnd, std::string::npos);
        EXPECT_NE(log.substr(0, lineEnd).find(c.leftOut), std::string::npos)
            << log.substr(0, lineEnd);
        EXPECT_EQ(log.size() - lineEnd - 1, boundedText::paneBytes);
        EXPECT_TRUE(log.ends_with(std::string(1000, 'x') + "\nlast words"));
        // ...and shows it with its endless line in display pieces, copied as
        // it came.
        const QStringList lines = output->toPlainText().split(u'\n');
        EXPECT_LE(
            std::max_element(lines.begin(), lines.end(),
                             [](const QString& a, const QString& b) { return a.size() < b.size(); })
                ->size(),
            paneLineLength);
        QTextDocument* document = output->document();
        EXPECT_TRUE(paneOriginalText(document, 0, document->characterCount() - 1) ==
                    tarn::qt::toQString(log));
    }
}

} // namespace
} // namespace quiller
