// The request workbench under load, each from the user's action to the
// widgets shown (the event-loop turns that follow included). Targets:
//
// - bodyKeystroke: a keystroke in the body editor of a request in a
//   1,000-request workspace, to the saved file and the refreshed widgets:
//   "p95_ms" 10 or less (save included).
// - prettyBody/5: a 5 MB JSON response, from arrival to the pretty body
//   shown (its first screenful; the rest follows a piece per turn, reported
//   as "complete_ms", the longest of those turns as "longest_turn_ms"): 300 ms
//   or less. prettyBody/50: a 50 MB one must not hold the window for more
//   than 1 s (it is offered for copying instead).
// - sidebarImport: the sidebar after an import of 2,000 requests: 50 ms or
//   less; sidebarSelection: a selection change (repaints only).
// - diff10000: the diff of two 10,000-line bodies shown: 150 ms or less.

#include "BenchSupport.h"
#include "LargeWorkspace.h"
#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "QuillerApp/Views/Workbench/APIClientWorkbenchView.h"
#include "QuillerApp/Views/Workbench/ResponseInspectorPane.h"
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "TarnKit/PlatformQt/QtMainExecutor.h"
#include "ViewModelBenchPorts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace quiller;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile95(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(0.95 * double(values.size() - 1))];
}

// The workbench over the real stores in a scratch folder, shown offscreen.
struct Screen {
    quiller::bench::ScratchFolder scratch;
    tarn::InMemoryKeychain keychain;
    std::unique_ptr<tarn::TarnAppLogger> logger;
    std::shared_ptr<tarn::QtMainExecutor> main = std::make_shared<tarn::QtMainExecutor>();
    std::unique_ptr<QuillerViewModel> viewModel;
    std::unique_ptr<ViewModelBridge> bridge;
    std::unique_ptr<APIClientWorkbenchView> view;

    explicit Screen(const QuillerWorkspacePayload& workspace) {
        WorkspaceStoreAdapter(scratch.path(), keychain).save(workspace);
        logger = std::make_unique<tarn::TarnAppLogger>("Quiller", scratch.path() / "logs", 1 << 20,
                                                       1, nullptr);
        viewModel = std::make_unique<QuillerViewModel>(
            quiller::bench::benchPorts(main, scratch.path(), keychain, *logger));
        bridge = std::make_unique<ViewModelBridge>(*viewModel);
        APIClientWorkbenchView::setAnimationsEnabled(false);
        view = std::make_unique<APIClientWorkbenchView>(*viewModel, *bridge);
        view->resize(1280, 760);
        view->show();
        settle();
    }
    ~Screen() {
        view.reset();
        bridge.reset();
        viewModel->flushSaves();
    }

    static void settle() { QApplication::processEvents(); }
    template <class T> T* find(const char* name) {
        return view->findChild<T*>(QString::fromLatin1(name));
    }
};

// A JSON document of about `bytes` bytes: an array of records.
std::string jsonOfSize(std::size_t bytes) {
    std::string body = "[";
    for (int i = 0; body.size() < bytes; ++i) {
        if (i > 0)
            body += ',';
        body += R"({"id":)" + std::to_string(i) + R"(,"name":"item )" + std::to_string(i) +
                R"(","tags":["alpha","beta"],"price":)" + std::to_string(i % 997) +
                R"(.5,"active":true})";
    }
    body += "]";
    return body;
}

HTTPResponseSnapshot responseWith(std::string body) {
    HTTPResponseSnapshot snapshot;
    snapshot.statusCode = 200;
    snapshot.prettyBodyText = JSONInspectorEngine::prettyPrint(body);
    snapshot.bodyText = body;
    snapshot.bodyData = std::move(body);
    return snapshot;
}

void bodyKeystroke(benchmark::State& state) {
    Screen screen(quiller::bench::largeWorkspace());
    // An odd request of the large workspace has a JSON body.
    const APIRequestCollection& collection = screen.viewModel->collections()[3];
    screen.viewModel->setSelectedCollectionID(collection.id);
    screen.viewModel->setSelectedRequestID(collection.requests[41].id);
    screen.settle();
    auto* body = screen.find<QPlainTextEdit>("bodyEditor");
    body->setFocus();
    body->moveCursor(QTextCursor::End);
    screen.viewModel->flushSaves();
    std::vector<double> times;
    std::vector<double> views;
    for (auto _ : state) {
        const auto start = Clock::now();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(body, &press);
        QApplication::sendEvent(body, &release);
        screen.settle();
        views.push_back(millisecondsSince(start));
        screen.viewModel->flushSaves();
        times.push_back(millisecondsSince(start));
    }
    state.counters["p95_ms"] = percentile95(times);
    // The same without waiting for the file: the window's own share.
    state.counters["view_p95_ms"] = percentile95(views);
}
BENCHMARK(bodyKeystroke)->Unit(benchmark::kMillisecond)->Iterations(200);

void prettyBody(benchmark::State& state) {
    Screen screen(QuillerWorkspacePayload::defaults());
    auto* pane = screen.view->findChild<workbench::ResponseInspectorPane*>();
    const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
    const HTTPResponseSnapshot response = responseWith(jsonOfSize(megabytes << 20));
    std::vector<double> complete;
    double longestTurn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        screen.viewModel->setLatestResponse(std::nullopt);
        screen.settle();
        HTTPResponseSnapshot copy = response;
        state.ResumeTiming();
        // Timed: the response's arrival to its first screenful shown.
        const auto start = Clock::now();
        screen.viewModel->setLatestResponse(std::move(copy));
        screen.settle();
        screen.view->repaint();
        state.PauseTiming();
        // The rest is laid out one piece per turn; no turn may hold the window.
        while (pane->isLayingOutBody()) {
            const auto turn = Clock::now();
            screen.settle();
            longestTurn = std::max(longestTurn, millisecondsSince(turn));
        }
        complete.push_back(millisecondsSince(start));
        state.ResumeTiming();
    }
    state.counters["pretty_MB"] = double(response.prettyBodyText.size()) / (1 << 20);
    state.counters["complete_ms"] = *std::max_element(complete.begin(), complete.end());
    state.counters["longest_turn_ms"] = longestTurn;
}
BENCHMARK(prettyBody)->Arg(5)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

void sidebarImport(benchmark::State& state) {
    Screen screen(QuillerWorkspacePayload::defaults());
    APIRequestCollection imported{.name = "Imported"};
    for (int i = 0; i < 2000; ++i)
        imported.requests.push_back(APIRequestSpec{.name = "Endpoint " + std::to_string(i),
                                                   .url = "{{baseUrl}}/v1/" + std::to_string(i)});
    const std::vector<APIRequestCollection> before = screen.viewModel->collections();
    std::vector<APIRequestCollection> after = before;
    after.insert(after.begin(), imported);
    for (auto _ : state) {
        state.PauseTiming();
        screen.viewModel->setCollections(before);
        screen.settle();
        state.ResumeTiming();
        screen.viewModel->setCollections(after);
        screen.settle();
        screen.view->repaint();
    }
}
BENCHMARK(sidebarImport)->Unit(benchmark::kMillisecond)->Iterations(20);

void sidebarSelection(benchmark::State& state) {
    QuillerWorkspacePayload workspace = quiller::bench::largeWorkspace();
    Screen screen(workspace);
    std::size_t n = 0;
    for (auto _ : state) {
        const APIRequestCollection& collection = screen.viewModel->collections()[n % 10];
        screen.viewModel->setSelectedCollectionID(collection.id);
        screen.viewModel->setSelectedRequestID(collection.requests[(n * 7) % 100].id);
        screen.settle();
        screen.view->repaint();
        ++n;
    }
}
BENCHMARK(sidebarSelection)->Unit(benchmark::kMillisecond)->Iterations(50);

void diff10000(benchmark::State& state) {
    Screen screen(QuillerWorkspacePayload::defaults());
    screen.find<QAbstractButton>("responseTab.diff")->click();
    // 10,000 lines each, every tenth line different.
    std::string previous;
    std::string current;
    for (int i = 0; i < 10000; ++i) {
        previous += "  \"line" + std::to_string(i) + "\" : " + std::to_string(i) + ",\n";
        current +=
            "  \"line" + std::to_string(i) + "\" : " + std::to_string(i % 10 == 0 ? -i : i) + ",\n";
    }
    HTTPResponseSnapshot first;
    first.prettyBodyText = previous;
    HTTPResponseSnapshot second;
    second.prettyBodyText = current;
    for (auto _ : state) {
        state.PauseTiming();
        screen.viewModel->setPreviousResponse(std::nullopt);
        screen.viewModel->setLatestResponse(std::nullopt);
        screen.settle();
        HTTPResponseSnapshot a = first;
        HTTPResponseSnapshot b = second;
        a.id = tarn::UUID::random();
        b.id = tarn::UUID::random();
        state.ResumeTiming();
        screen.viewModel->setPreviousResponse(std::move(a));
        screen.viewModel->setLatestResponse(std::move(b));
        screen.settle();
        screen.view->repaint();
    }
}
BENCHMARK(diff10000)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
