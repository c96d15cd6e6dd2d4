// Long lines in the request workbench, each case beside the same size on many
// lines, from the user's action to the window answering again. Run by
// bench/long-line-turns.sh on the xcb platform under Xvfb (any platform the
// environment names; offscreen when none). Targets:
//
// - response/<MiB>/<shape>: a response of 1, 4 or 16 MiB arrives while the
//   Pretty tab is shown; shape 0 is text/plain on one line, 1 JSON that is
//   one string (the pretty view prints it as one line), 2 text/plain on
//   lines of 100 characters. The time is the first screen (arrival to the
//   first screenful painted): 300 ms or less. "longest_turn_ms" is the
//   longest event-loop turn from the arrival until the whole text is laid
//   out, as a 5 ms probe timer on the same thread sees it: 30 ms or less.
// - curlImport/16/<shape>: the cURL import sheet imports a command whose
//   "-d @file" names a file of 16 MiB (shape 0: curl strips its newlines, so
//   the body is one line; shape 1: "--data-binary @file", which keeps its
//   lines of 100 characters). The time is from the Import click to the
//   request open in the editor; "longest_turn_ms" is the longest turn from
//   the click until a second after that: the window answers throughout.
// - historyEntry/<MiB>/<shape>: the history inspector shows an entry whose
//   request body is 1, 4 or 16 MiB (shape 0 on one line, shape 1 on lines of
//   100 characters); first screen and longest turn as for a response.
// - mcpArguments/<shape>: 1 MiB of JSON arguments pasted into the MCP
//   screen's Arguments editor (shape 0 one line, 1 pretty-printed lines).
//   The text is on the clipboard of another program (xclip), as where a
//   user copies it from, so the paste waits for the X server's transfer.
//   "paste_turn_ms" is the turn that takes the paste, transfer included,
//   and "longest_turn_ms" the longest turn after it until the text is in: a
//   click waits no longer (target 100 ms for both). "x_transfer_ms" is the
//   part of the paste's turn that is the transfer: the clipboard read again,
//   alone, once the paste is in (with the text decoded, a few per cent).
//   "return_ms" is a return to the MCP tab, which builds the screen afresh
//   with those arguments: from the switch to its first screen painted
//   (target 100 ms), its longest turn counted in longest_turn_ms too.
// - importSheet/<MB>/<shape>: an OpenAPI document of 13 or 73 MB pasted into
//   the collection import sheet (shape 0 one line, 1 pretty-printed lines),
//   from another program's clipboard; paste turn, longest turn and X
//   transfer as above, "key_turn_ms" for a key typed at
//   its end once it is in (target 100 ms; the turns that convert the draft
//   after it count in longest_turn_ms), "close_ms" for Cancel 300 ms after
//   that key (it converts at once what those turns left), and "reopen_ms"
//   for the sheet opened again with that document as its draft.

#include "BenchSupport.h"
#include "QuillerApp/Views/History/HistoryEntryInspector.h"
#include "QuillerApp/Views/MCP/MCPInspectorView.h"
#include "QuillerApp/Views/Runner/CollectionImportSheet.h"
#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "QuillerApp/Views/Shared/ViewParts.h"
#include "QuillerApp/Views/Workbench/APIClientWorkbenchView.h"
#include "QuillerApp/Views/Workbench/ResponseInspectorPane.h"
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "TarnKit/Base/Memory.h"
#include "TarnKit/PlatformQt/QtMainExecutor.h"
#include "ViewModelBenchPorts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace quiller;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double loadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    loadavg >> load;
    return load;
}

// The workbench over the real stores in a scratch folder, shown.
struct Screen {
    bench::ScratchFolder scratch;
    tarn::InMemoryKeychain keychain;
    std::unique_ptr<tarn::TarnAppLogger> logger;
    std::shared_ptr<tarn::QtMainExecutor> main = std::make_shared<tarn::QtMainExecutor>();
    std::unique_ptr<QuillerViewModel> viewModel;
    std::unique_ptr<ViewModelBridge> bridge;
    std::unique_ptr<APIClientWorkbenchView> view;

    Screen() {
        WorkspaceStoreAdapter(scratch.path(), keychain).save(QuillerWorkspacePayload::defaults());
        logger = std::make_unique<tarn::TarnAppLogger>("Quiller", scratch.path() / "logs", 1 << 20,
                                                       1, nullptr);
        viewModel = std::make_unique<QuillerViewModel>(
            bench::benchPorts(main, scratch.path(), keychain, *logger));
        bridge = std::make_unique<ViewModelBridge>(*viewModel);
        view = std::make_unique<APIClientWorkbenchView>(*viewModel, *bridge);
        view->resize(1280, 760);
        view->show();
        settleFor(300);
    }
    ~Screen() {
        view.reset();
        bridge.reset();
        viewModel->flushSaves();
    }

    static void settleFor(int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    template <class T> T* find(const char* name) {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
};

// Watches the event loop with a 5 ms timer until `done` holds (checked at each
// firing) and returns the longest turn: how late the timer fired beyond its
// interval. `extraMs` keeps watching that long after `done`.
struct TurnProbe {
    double longest = 0;
    Clock::time_point lastFired = Clock::now();

    double watch(const std::function<bool()>& done, int extraMs = 0, int timeoutMs = 600'000) {
        constexpr int kProbeMs = 5;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(kProbeMs);
        QEventLoop loop;
        const auto start = Clock::now();
        std::optional<Clock::time_point> doneAt;
        double doneMs = -1;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, millisecondsSince(lastFired) - kProbeMs);
            lastFired = Clock::now();
            if (!doneAt && done()) {
                doneAt = Clock::now();
                doneMs = millisecondsSince(start);
            }
            if ((doneAt && millisecondsSince(*doneAt) >= extraMs) ||
                millisecondsSince(start) > timeoutMs)
                loop.quit();
        });
        probe.start();
        loop.exec();
        return doneMs;
    }
};

// Base64-like text of `bytes` bytes; a line break after every `lineLength`
// characters when it is not 0.
std::string textOfSize(std::size_t bytes, std::size_t lineLength) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text(bytes, 'A');
    for (std::size_t i = 0; i < bytes; ++i)
        text[i] = lineLength > 0 && i % (lineLength + 1) == lineLength
                      ? '\n'
                      : kAlphabet[(i * 7 + i / 64) % 64];
    return text;
}

HTTPResponseSnapshot responseOf(std::size_t bytes, int shape) {
    HTTPResponseSnapshot snapshot;
    snapshot.statusCode = 200;
    std::string body;
    if (shape == 1) {
        body = "\"" + textOfSize(bytes - 2, 0) + "\"";
        snapshot.headers = {{"Content-Type", "application/json"}};
        snapshot.prettyBodyText = JSONInspectorEngine::prettyPrint(body);
    } else {
        body = textOfSize(bytes, shape == 2 ? 100 : 0);
        snapshot.headers = {{"Content-Type", "text/plain"}};
        snapshot.prettyBodyText = body;
    }
    snapshot.bodyText = body;
    snapshot.bodyData = std::move(body);
    return snapshot;
}

void response(benchmark::State& state) {
    Screen screen;
    auto* pane = screen.view->findChild<workbench::ResponseInspectorPane*>();
    const HTTPResponseSnapshot response = responseOf(static_cast<std::size_t>(state.range(0)) << 20,
                                                     static_cast<int>(state.range(1)));
    std::vector<double> complete;
    TurnProbe probe;
    for (auto _ : state) {
        state.PauseTiming();
        screen.viewModel->setLatestResponse(std::nullopt);
        // The previous text's document is emptied in turns of its own.
        screen.settleFor(1000);
        HTTPResponseSnapshot copy = response;
        state.ResumeTiming();
        // Timed: the response's arrival to its first screenful painted.
        const auto start = Clock::now();
        probe.lastFired = start;
        screen.viewModel->setLatestResponse(std::move(copy));
        QApplication::processEvents();
        screen.view->repaint();
        state.PauseTiming();
        // The rest is laid out one piece per turn of a running event loop.
        probe.watch([&] { return !pane->isLayingOutBody(); });
        complete.push_back(millisecondsSince(start));
        state.ResumeTiming();
    }
    state.counters["text_MB"] = double(response.prettyBodyText.size()) / (1 << 20);
    state.counters["complete_ms"] = *std::max_element(complete.begin(), complete.end());
    state.counters["longest_turn_ms"] = probe.longest;
    state.counters["load_1min"] = loadAverage();
}
BENCHMARK(response)
    ->ArgsProduct({{1, 4, 16}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

void curlImport(benchmark::State& state) {
    Screen screen;
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    const bool oneLine = state.range(1) == 0;
    const std::filesystem::path file = screen.scratch.path() / "payload.txt";
    std::ofstream(file, std::ios::binary) << textOfSize(bytes, 100);
    const std::string command = std::string("curl ") + (oneLine ? "-d" : "--data-binary") + " @" +
                                file.string() + " https://api.example.test/upload";
    TurnProbe probe;
    std::vector<double> opened;
    for (auto _ : state) {
        state.PauseTiming();
        const auto before = screen.viewModel->selectedRequestID();
        screen.view->presentCurlImporter();
        auto* editor = screen.find<QPlainTextEdit>("curlDraftEditor");
        auto* importButton = screen.find<QAbstractButton>("curlImportButton");
        editor->setPlainText(QString::fromStdString(command));
        screen.settleFor(200);
        state.ResumeTiming();
        const auto start = Clock::now();
        probe.lastFired = start;
        importButton->click();
        // Open: selected, its body in the editor, and nothing more to lay
        // out in the turn after.
        const double openedMs = probe.watch(
            [&] {
                // Read in place: a copy of the request every 5 ms would be
                // measured as the window's own turns.
                const auto indices = screen.viewModel->activeRequestIndices();
                return screen.viewModel->selectedRequestID() != before && indices &&
                       screen.viewModel->collections()[indices->col]
                               .requests[indices->req]
                               .bodyText.size() >= bytes - bytes / 50;
            },
            1000);
        opened.push_back(openedMs);
        state.PauseTiming();
        screen.settleFor(500);
        state.ResumeTiming();
    }
    state.counters["opened_ms"] = *std::max_element(opened.begin(), opened.end());
    state.counters["longest_turn_ms"] = probe.longest;
    state.counters["load_1min"] = loadAverage();
}
BENCHMARK(curlImport)->Args({16, 0})->Args({16, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

void historyEntry(benchmark::State& state) {
    HistoryEntryInspector inspector(QColor::fromRgbF(0.35, 0.55, 1.0));
    inspector.resize(560, 760);
    inspector.show();
    Screen::settleFor(300);
    auto* box = inspector.findChild<FittedTextBox*>(QStringLiteral("inspectorPayloadText"));
    RequestHistoryEntry small;
    small.requestName = "Small";
    small.statusCode = 200;
    small.responseSnippet = "{}";
    small.requestSnapshot.bodyKind = RequestBodyKind::rawText;
    small.requestSnapshot.bodyText = "{}";
    RequestHistoryEntry large = small;
    large.requestName = "Large";
    large.requestSnapshot.bodyText =
        textOfSize(static_cast<std::size_t>(state.range(0)) << 20, state.range(1) == 0 ? 0 : 100);
    std::vector<double> complete;
    TurnProbe probe;
    for (auto _ : state) {
        state.PauseTiming();
        inspector.showEntry(small, tarn::TarnLanguage::en);
        // The previous text's document is emptied in turns of its own.
        Screen::settleFor(1000);
        state.ResumeTiming();
        // Timed: the entry shown to its first screenful painted.
        const auto start = Clock::now();
        probe.lastFired = start;
        inspector.showEntry(large, tarn::TarnLanguage::en);
        QApplication::processEvents();
        inspector.repaint();
        state.PauseTiming();
        probe.watch([&] { return !box->isLayingOut(); });
        complete.push_back(millisecondsSince(start));
        state.ResumeTiming();
    }
    state.counters["complete_ms"] = *std::max_element(complete.begin(), complete.end());
    state.counters["longest_turn_ms"] = probe.longest;
    state.counters["load_1min"] = loadAverage();
}
BENCHMARK(historyEntry)
    ->ArgsProduct({{1, 4, 16}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// JSON of about `bytes` bytes: an object of many members, on one line or
// pretty-printed on many.
std::string jsonOfSize(std::size_t bytes, bool oneLine, const std::string& head = "") {
    std::string json = "{" + head;
    const char* const separator = oneLine ? "," : ",\n  ";
    for (int i = 0; json.size() < bytes; ++i)
        json += (i == 0 ? std::string(oneLine ? "" : "\n  ") : separator) + "\"member" +
                std::to_string(i) + "\" : {\"type\" : \"string\", \"example\" : \"caf\u00E9 " +
                std::to_string(i * 7) + "\"}";
    return json + (oneLine ? "}" : "\n}");
}

// Another program holding a text on the clipboard, as the one a user
// copies from: xclip in the foreground, serving the text from a file until
// it is ended. Pasting it takes the X server's transfer, as a user's paste
// does; the process's own clipboard would hand the text over in memory.
class ForeignClipboard {
public:
    // Why no program can own the clipboard here; empty where one can.
    static std::string unavailable() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            return "the paste cases need the xcb platform (bench/long-line-turns.sh)";
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            return "the paste cases need xclip (scripts/setup installs it)";
        return {};
    }

    ForeignClipboard() = default;
    ForeignClipboard(const ForeignClipboard&) = delete;
    ForeignClipboard& operator=(const ForeignClipboard&) = delete;
    ~ForeignClipboard() {
        m_xclip.kill();
        m_xclip.waitForFinished();
    }

    // False where xclip did not take the clipboard within a minute.
    bool hold(const QString& text) {
        const std::filesystem::path file = m_scratch.path() / "clip";
        {
            const QByteArray utf8 = text.toUtf8();
            std::ofstream(file, std::ios::binary).write(utf8.constData(), utf8.size());
        }
        QClipboard* clipboard = QGuiApplication::clipboard();
        bool changed = false;
        const QMetaObject::Connection watch =
            QObject::connect(clipboard, &QClipboard::changed, [&](QClipboard::Mode mode) {
                changed = changed || mode == QClipboard::Clipboard;
            });
        m_xclip.start(QStringLiteral("xclip"),
                      {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                       QStringLiteral("clipboard"), QStringLiteral("-i"),
                       QString::fromStdString(file.string())});
        const auto start = Clock::now();
        while (!(changed && !clipboard->ownsClipboard()) &&
               m_xclip.state() != QProcess::NotRunning && millisecondsSince(start) < 60'000)
            Screen::settleFor(10);
        QObject::disconnect(watch);
        return changed && m_xclip.state() == QProcess::Running;
    }

private:
    bench::ScratchFolder m_scratch;
    QProcess m_xclip;
};

// Pastes `text` into `editor` as Ctrl+V does, from another program's
// clipboard, and watches the window until it is in: the paste's own turn,
// then the longest turn after it; then times the clipboard's transfer alone.
struct PasteFigures {
    double pasteTurnMs = 0;
    double transferMs = 0;
};
std::optional<PasteFigures> pasteAndWatch(PiecedTextEdit* editor, const QString& text,
                                          TurnProbe& probe, benchmark::State& state) {
    ForeignClipboard clipboard;
    if (!clipboard.hold(text)) {
        state.SkipWithError("xclip did not take the clipboard");
        return std::nullopt;
    }
    editor->setFocus();
    editor->selectAll();
    Screen::settleFor(100);
    const auto start = Clock::now();
    editor->paste();
    PasteFigures figures{millisecondsSince(start)};
    probe.lastFired = Clock::now();
    probe.watch([&] { return !editor->isPasting(); }, 300);
    if (editor->text().size() != text.size()) {
        state.SkipWithError("the paste is not the text on the clipboard");
        return std::nullopt;
    }
    const auto reading = Clock::now();
    const qsizetype read = QGuiApplication::clipboard()->text().size();
    figures.transferMs = millisecondsSince(reading);
    if (read != text.size()) {
        state.SkipWithError("the clipboard read again is not the text");
        return std::nullopt;
    }
    return figures;
}

void mcpArguments(benchmark::State& state) {
    Screen screen;
    const std::string json = jsonOfSize(1u << 20, state.range(0) == 0);
    if (const std::string why = ForeignClipboard::unavailable(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    TurnProbe probe;
    double pasteTurn = 0;
    double transfer = 0;
    double returned = 0;
    for (auto _ : state) {
        auto view = std::make_unique<MCPInspectorView>(*screen.viewModel, *screen.bridge);
        view->resize(1100, 760);
        view->show();
        Screen::settleFor(300);
        auto* editor = view->findChild<PiecedTextEdit*>(QStringLiteral("argumentsEditor"));
        const auto pasted = pasteAndWatch(editor, QString::fromStdString(json), probe, state);
        if (!pasted)
            return;
        pasteTurn = std::max(pasteTurn, pasted->pasteTurnMs);
        transfer = std::max(transfer, pasted->transferMs);
        // Another tab, then back: the screen is built afresh.
        view.reset();
        Screen::settleFor(300);
        const auto start = Clock::now();
        view = std::make_unique<MCPInspectorView>(*screen.viewModel, *screen.bridge);
        view->resize(1100, 760);
        view->show();
        QApplication::processEvents();
        view->repaint();
        returned = std::max(returned, millisecondsSince(start));
        probe.lastFired = Clock::now();
        editor = view->findChild<PiecedTextEdit*>(QStringLiteral("argumentsEditor"));
        probe.watch([&] { return !editor->isPasting(); }, 300);
    }
    state.counters["paste_turn_ms"] = pasteTurn;
    state.counters["x_transfer_ms"] = transfer;
    state.counters["return_ms"] = returned;
    state.counters["longest_turn_ms"] = probe.longest;
    state.counters["load_1min"] = loadAverage();
}
BENCHMARK(mcpArguments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void importSheet(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * 1000 * 1000;
    const std::string document =
        jsonOfSize(bytes, state.range(1) == 0,
                   "\"openapi\" : \"3.0.0\", \"info\" : {\"title\" : \"Large\", "
                   "\"version\" : \"1\"}, \"paths\" : {}, \"x-fill\" : ");
    // Kept as the runner screen keeps it: shared with the sheet that shows it.
    auto draft = std::make_shared<const std::string>();
    CollectionImportSheet::Actions actions;
    actions.draftEdited = [&](std::string text) {
        draft = std::make_shared<const std::string>(std::move(text));
    };
    if (const std::string why = ForeignClipboard::unavailable(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    TurnProbe probe;
    double pasteTurn = 0;
    double transfer = 0;
    double keyTurn = 0;
    double closed = 0;
    double reopened = 0;
    const QString text = QString::fromStdString(document);
    for (auto _ : state) {
        {
            CollectionImportSheet sheet(draft, tarn::TarnLanguage::en, actions, nullptr);
            sheet.show();
            Screen::settleFor(300);
            auto* editor = sheet.findChild<PiecedTextEdit*>(QStringLiteral("importDraftEditor"));
            const auto pasted = pasteAndWatch(editor, text, probe, state);
            if (!pasted)
                return;
            pasteTurn = std::max(pasteTurn, pasted->pasteTurnMs);
            transfer = std::max(transfer, pasted->transferMs);
            // A key typed once the paste is in: a turn after it like the
            // others, and the turns of the draft that follow.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            const auto typing = Clock::now();
            QApplication::sendEvent(editor, &key);
            keyTurn = std::max(keyTurn, millisecondsSince(typing));
            probe.lastFired = Clock::now();
            probe.watch([] { return true; }, 300);
            // Closed as Cancel closes it, which hands the draft over whole,
            // converting at once what the turns after the key left.
            const auto closing = Clock::now();
            static_cast<QDialog&>(sheet).reject();
            closed = std::max(closed, millisecondsSince(closing));
        }
        if (draft->size() != document.size() + 1)
            state.SkipWithError("the draft is not the document pasted");
        Screen::settleFor(300);
        const auto start = Clock::now();
        CollectionImportSheet sheet(draft, tarn::TarnLanguage::en, actions, nullptr);
        sheet.show();
        QApplication::processEvents();
        sheet.repaint();
        reopened = std::max(reopened, millisecondsSince(start));
        probe.lastFired = Clock::now();
        auto* editor = sheet.findChild<PiecedTextEdit*>(QStringLiteral("importDraftEditor"));
        probe.watch([&] { return !editor->isPasting(); }, 300);
    }
    state.counters["paste_turn_ms"] = pasteTurn;
    state.counters["x_transfer_ms"] = transfer;
    state.counters["key_turn_ms"] = keyTurn;
    state.counters["close_ms"] = closed;
    state.counters["reopen_ms"] = reopened;
    state.counters["longest_turn_ms"] = probe.longest;
    state.counters["load_1min"] = loadAverage();
}
BENCHMARK(importSheet)
    ->ArgsProduct({{13, 73}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    // The platform the environment names (xcb under the script's Xvfb).
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tarn::memory::keepLargeAllocationsMapped();
    APIClientWorkbenchView::setAnimationsEnabled(false);
    QApplication app(argc, argv);
    return quiller::bench::runRegisteredBenchmarks(argc, argv);
}
