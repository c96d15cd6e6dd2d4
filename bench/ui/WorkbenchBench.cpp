// The request workbench under load, each from the user's action to the
// widgets shown (the event-loop turns that follow included). Targets:
//
// - bodyKeystroke: a keystroke in the body editor of a request in a
//   1,000-request workspace, to the saved file and the refreshed widgets:
//   "p95_ms" 10 or less (save included).
// - prettyBody/5, /30 and /64: a 5 MB, 30 MiB and 64 MiB JSON response (the
//   largest shown), from arrival to the pretty body shown (its first
//   screenful; the rest follows a piece per turn, reported as "complete_ms",
//   the longest turn from the arrival on as "longest_turn_ms", with the load
//   average as "load_1min"): 300 ms or less, and no turn above 30 ms.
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
#include <QEventLoop>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>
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

// A JSON document of at most `bytes` bytes and not much less: an array of
// records.
std::string jsonOfSize(std::size_t bytes) {
    std::string body = "[";
    body.reserve(bytes);
    for (int i = 0;; ++i) {
        const std::string record = R"({"id":)" + std::to_string(i) + R"(,"name":"item )" +
                                   std::to_string(i) + R"(","tags":["alpha","beta"],"price":)" +
                                   std::to_string(i % 997) + R"(.5,"active":true})";
        if (body.size() + record.size() + 2 > bytes)
            break;
        body += i > 0 ? "," : "";
        body += record;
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

// The load average over the last minute, as the kernel reports it.
double loadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    loadavg >> load;
    return load;
}

void prettyBody(benchmark::State& state) {
    Screen screen(QuillerWorkspacePayload::defaults());
    auto* pane = screen.view->findChild<workbench::ResponseInspectorPane*>();
    const std::size_t megabytes = static_cast<std::size_t>(state.range(0));
    const HTTPResponseSnapshot response = responseWith(jsonOfSize(megabytes << 20));
    std::vector<double> complete;
    double longestTurn = 0;
    double longestIdleTurn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        screen.viewModel->setLatestResponse(std::nullopt);
        // The previous body's document is emptied in turns of its own.
        QEventLoop emptied;
        QTimer::singleShot(1000, &emptied, &QEventLoop::quit);
        emptied.exec();
        HTTPResponseSnapshot copy = response;
        // A 5 ms probe timer on the same thread measures how long a turn held
        // it, from the response's arrival on: the gap between two of its
        // firings beyond its interval.
        constexpr int kProbeMs = 5;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(kProbeMs);
        QEventLoop loop;
        auto lastFired = Clock::now();
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longestTurn = std::max(longestTurn, millisecondsSince(lastFired) - kProbeMs);
            lastFired = Clock::now();
            if (!pane->isLayingOutBody())
                loop.quit();
        });
        probe.start();
        state.ResumeTiming();
        // Timed: the response's arrival to its first screenful shown.
        const auto start = Clock::now();
        lastFired = start;
        screen.viewModel->setLatestResponse(std::move(copy));
        screen.settle();
        screen.view->repaint();
        state.PauseTiming();
        // The rest is laid out one piece per turn of a running event loop.
        loop.exec();
        const double layoutMs = millisecondsSince(start);
        complete.push_back(layoutMs);
        // The same probe for as long again with nothing to do, the body still
        // shown: what the machine itself holds the thread for (a virtual
        // machine's host takes its processor away now and then, the longer
        // the more memory the process holds), beside the turns above.
        QEventLoop idle;
        QTimer::singleShot(static_cast<int>(layoutMs), &idle, &QEventLoop::quit);
        double idleLongest = 0;
        lastFired = Clock::now();
        QObject::disconnect(&probe, nullptr, nullptr, nullptr);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            idleLongest = std::max(idleLongest, millisecondsSince(lastFired) - kProbeMs);
            lastFired = Clock::now();
        });
        idle.exec();
        longestIdleTurn = std::max(longestIdleTurn, idleLongest);
        state.ResumeTiming();
    }
    state.counters["pretty_MB"] = double(response.prettyBodyText.size()) / (1 << 20);
    state.counters["body_MB"] = double(response.bodyData.size()) / (1 << 20);
    state.counters["complete_ms"] = *std::max_element(complete.begin(), complete.end());
    state.counters["longest_turn_ms"] = longestTurn;
    state.counters["idle_longest_turn_ms"] = longestIdleTurn;
    state.counters["load_1min"] = loadAverage();
}
BENCHMARK(prettyBody)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);
// Once each: the text document of a large body takes a gigabyte and more.
BENCHMARK(prettyBody)->Arg(30)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(1);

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
