// The streaming tab against a server that floods it: a loopback server sends
// Server-Sent Events as fast as the connection takes them for 10 seconds,
// through the real HTTP client and view model into the shown console (the
// offscreen platform), while a 5 ms timer on the GUI thread measures how long
// each event-loop turn held it and samples the process's resident memory.
//
// Targets: resident memory ("rss_peak_MB") under 300 MB and no turn
// ("longest_turn_ms", the longest gap between two firings of the timer beyond
// its interval) above 50 ms; "turn_p99_ms" and "turns_over_50ms" tell a
// lone stall (the scheduler of a loaded machine) from a slow console.
// bench/sse-flood.sh prints them with the load average. QUILLER_FLOOD_SECONDS changes the length of
// the flood.

#include "BenchSupport.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "QuillerApp/Views/Streams/StreamAndWebSocketView.h"
#include "TarnKit/PlatformQt/QtMainExecutor.h"
#include "ViewModelBenchPorts.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace quiller;
using Clock = std::chrono::steady_clock;

int floodSeconds() {
    const char* text = std::getenv("QUILLER_FLOOD_SECONDS");
    const int seconds = text != nullptr ? std::atoi(text) : 10;
    return seconds > 0 ? seconds : 10;
}

// One connection at a time: reads the request head, answers with an event
// stream and writes events until the time is up or the client goes.
class FloodServer {
public:
    explicit FloodServer(std::chrono::seconds duration) : m_duration(duration) {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 1) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no loopback listener");
        m_port = ntohs(address.sin_port);
        m_thread = std::jthread([this](std::stop_token stop) { serve(stop); });
    }
    ~FloodServer() {
        m_thread.request_stop();
        m_thread.join();
        ::close(m_listener);
    }
    FloodServer(const FloodServer&) = delete;
    FloodServer& operator=(const FloodServer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::uint64_t eventsSent() const { return m_events.load(); }

private:
    void serve(const std::stop_token& stop) {
        pollfd waiting{m_listener, POLLIN, 0};
        while (!stop.stop_requested() && ::poll(&waiting, 1, 50) <= 0) {
        }
        if (stop.stop_requested())
            return;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::read(client, buffer, sizeof buffer);
            if (got <= 0) {
                ::close(client);
                return;
            }
            head.append(buffer, static_cast<std::size_t>(got));
        }
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                   "Cache-Control: no-cache\r\nConnection: close\r\n\r\n";
        bool open = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL) > 0;

        // About 100 bytes an event, as a chat completion's token would be.
        constexpr int kEventsPerBlock = 512;
        std::string block;
        for (int i = 0; i < kEventsPerBlock; ++i)
            block += "event: message\ndata: {\"id\":\"cmpl-7Qx\",\"choices\":[{\"index\":0,"
                     "\"delta\":{\"content\":\"token " +
                     std::to_string(i) + "\"}}]}\n\n";
        const auto end = Clock::now() + m_duration;
        while (open && !stop.stop_requested() && Clock::now() < end) {
            std::size_t written = 0;
            while (open && written < block.size()) {
                const ssize_t sent =
                    ::send(client, block.data() + written, block.size() - written, MSG_NOSIGNAL);
                open = sent > 0;
                written += open ? static_cast<std::size_t>(sent) : 0;
            }
            if (open)
                m_events += kEventsPerBlock;
        }
        ::close(client);
    }

    std::chrono::seconds m_duration;
    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::atomic<std::uint64_t> m_events{0};
    std::jthread m_thread;
};

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void consoleUnderFlood(benchmark::State& state) {
    const std::chrono::seconds duration(floodSeconds());
    const quiller::bench::ScratchFolder scratch;
    tarn::InMemoryKeychain keychain;
    tarn::TarnAppLogger logger("Quiller", scratch.path() / "logs", 1 << 20, 1, nullptr);
    auto main = std::make_shared<tarn::QtMainExecutor>();
    const QuillerViewModelPorts ports =
        quiller::bench::benchPorts(main, scratch.path(), keychain, logger);

    for (auto _ : state) {
        FloodServer server(duration);
        QuillerViewModel model(ports);
        model.setSseURL("http://127.0.0.1:" + std::to_string(server.port()) + "/events");
        ViewModelBridge bridge(model);
        StreamAndWebSocketView view(model, bridge);
        view.resize(1280, 800);
        view.show();
        QCoreApplication::processEvents();
        const double residentStart = residentMegabytes();

        constexpr int kProbeMs = 5;
        double longestTurn = 0;
        double residentPeak = residentStart;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(kProbeMs);
        auto lastFired = Clock::now();
        std::vector<double> turns;
        turns.reserve(static_cast<std::size_t>(duration.count()) * 1000 / kProbeMs + 64);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            turns.push_back(std::max(0.0, millisecondsSince(lastFired) - kProbeMs));
            longestTurn = std::max(longestTurn, turns.back());
            lastFired = Clock::now();
            residentPeak = std::max(residentPeak, residentMegabytes());
        });

        QEventLoop loop;
        QObject::connect(&bridge, &ViewModelBridge::changed, &loop, [&] {
            if (!model.isSSEStreaming())
                loop.quit();
        });
        // However the stream goes, the run ends.
        QTimer::singleShot(duration + std::chrono::seconds(30), &loop, &QEventLoop::quit);
        probe.start();
        model.toggleSSEStream();
        loop.exec();
        probe.stop();
        if (model.isSSEStreaming())
            model.toggleSSEStream();

        if (model.sseEvents().empty())
            state.SkipWithError("no event arrived");
        state.counters["events_sent"] = static_cast<double>(server.eventsSent());
        state.counters["events_kept"] = static_cast<double>(model.sseEvents().size());
        state.counters["longest_turn_ms"] = longestTurn;
        std::sort(turns.begin(), turns.end());
        state.counters["turn_p99_ms"] =
            turns.empty() ? 0 : turns[static_cast<std::size_t>(0.99 * double(turns.size() - 1))];
        state.counters["turns_over_50ms"] =
            static_cast<double>(turns.end() - std::upper_bound(turns.begin(), turns.end(), 50.0));
        state.counters["rss_start_MB"] = residentStart;
        state.counters["rss_peak_MB"] = residentPeak;
        state.counters["rss_end_MB"] = residentMegabytes();
    }
}

} // namespace

BENCHMARK(consoleUnderFlood)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
