// The application as `quiller` starts it, after a session that used every
// screen, for bench/quit-after-session.sh:
//
//     quiller_session_probe <mock-port> <websocket-url> <mcp-command>
//
// Once the workspace has landed it goes through the screens as a person
// would, each step through the view model's own actions, waiting for each to
// finish (at most 30 s a step, else "step-timeout <name>"): the mock server
// started on <mock-port>, every request pointed at it and sent, the
// collection run, a load benchmark of 2,000 requests on 16 connections, a
// Server-Sent Events stream opened and closed, a WebSocket to <websocket-url>
// opened with a message sent (left open, as a person leaves it), the MCP
// server <mcp-command> inspected, every tab shown once. Then it prints
// "session-done" and runs until the user quits (the bench presses Ctrl+Q in
// its window).

#include "QuillerApp/App/QuillerApp.h"
#include "QuillerApp/App/QuillerApplication.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"

#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using quiller::QuillerTab;
using quiller::QuillerViewModel;
using Clock = std::chrono::steady_clock;

struct Step {
    const char* name;
    std::function<void(QuillerViewModel&)> act;
    std::function<bool(const QuillerViewModel&)> done;
};

// Runs the steps one after another, checking every 20 ms whether the current
// one has finished.
class SessionScript final : public QObject {
public:
    SessionScript(QuillerViewModel& model, std::vector<Step> steps)
        : m_model(model), m_steps(std::move(steps)) {
        connect(&m_timer, &QTimer::timeout, this, [this] { advance(); });
        m_timer.start(20);
    }

private:
    void advance() {
        if (m_model.isLoadingWorkspace())
            return;
        if (m_started && m_index < m_steps.size()) {
            const Step& step = m_steps[m_index];
            const bool timedOut = Clock::now() - m_stepStart > std::chrono::seconds(30);
            if (!step.done(m_model) && !timedOut)
                return;
            if (timedOut)
                std::printf("step-timeout %s\n", step.name);
            ++m_index;
        }
        if (m_index >= m_steps.size()) {
            m_timer.stop();
            std::printf("session-done\n");
            std::fflush(stdout);
            return;
        }
        m_started = true;
        m_stepStart = Clock::now();
        m_steps[m_index].act(m_model);
    }

    QuillerViewModel& m_model;
    std::vector<Step> m_steps;
    std::size_t m_index = 0;
    bool m_started = false;
    Clock::time_point m_stepStart{};
    QTimer m_timer;
};

std::vector<Step> session(const std::string& mockPort, const std::string& webSocketURL,
                          const std::string& mcpCommand) {
    const std::string base = "http://127.0.0.1:" + mockPort + "/probe";
    const auto idle = [](bool busy) { return !busy; };
    return {
        {"mock server",
         [mockPort](QuillerViewModel& model) {
             model.setSelectedTab(QuillerTab::proxy);
             model.setProxyPortText(mockPort);
             model.toggleProxyServer();
         },
         [](const QuillerViewModel& model) { return model.isProxyRunning(); }},
        {"sends",
         [base](QuillerViewModel& model) {
             model.setSelectedTab(QuillerTab::client);
             std::vector<tarn::UUID> requests;
             for (const quiller::APIRequestCollection& collection : model.collections())
                 for (const quiller::APIRequestSpec& request : collection.requests)
                     requests.push_back(request.id);
             int n = 0;
             for (const tarn::UUID& id : requests)
                 model.updateRequest(id, [&](quiller::APIRequestSpec& edited) {
                     edited.url = base + "/" + std::to_string(++n);
                 });
             model.persist();
             model.sendActiveRequest();
         },
         [idle](const QuillerViewModel& model) { return idle(model.isSending()); }},
        {"collection run",
         [](QuillerViewModel& model) {
             model.setSelectedTab(QuillerTab::runner);
             model.runActiveCollectionSuite();
         },
         [idle](const QuillerViewModel& model) { return idle(model.isRunningCollection()); }},
        {"load benchmark", [](QuillerViewModel& model) { model.runLoadBenchmark(2000, 16); },
         [idle](const QuillerViewModel& model) { return idle(model.isBenchmarking()); }},
        {"history", [](QuillerViewModel& model) { model.setSelectedTab(QuillerTab::history); },
         [](const QuillerViewModel&) { return true; }},
        {"event stream",
         [base](QuillerViewModel& model) {
             model.setSelectedTab(QuillerTab::streaming);
             model.setSseURL(base + "/events");
             model.toggleSSEStream();
         },
         [](const QuillerViewModel&) { return true; }},
        {"event stream closed",
         [](QuillerViewModel& model) {
             if (model.isSSEStreaming())
                 model.toggleSSEStream();
         },
         [idle](const QuillerViewModel& model) { return idle(model.isSSEStreaming()); }},
        {"websocket",
         [webSocketURL](QuillerViewModel& model) {
             model.setWsURL(webSocketURL);
             model.toggleWebSocket();
         },
         [](const QuillerViewModel& model) { return model.isWSConnected(); }},
        {"websocket message",
         [](QuillerViewModel& model) {
             model.setWsDraftMessage("hello");
             model.sendWebSocketMessage();
         },
         [](const QuillerViewModel& model) { return model.wsFrames().size() >= 2; }},
        {"mcp",
         [mcpCommand](QuillerViewModel& model) {
             model.setSelectedTab(QuillerTab::mcp);
             model.setMcpCommandLine(mcpCommand);
             model.discoverMCPTools();
         },
         [idle](const QuillerViewModel& model) { return idle(model.isInspectingMCP()); }},
        {"environments",
         [](QuillerViewModel& model) { model.setSelectedTab(QuillerTab::environments); },
         [](const QuillerViewModel&) { return true; }},
        {"back to the client",
         [](QuillerViewModel& model) { model.setSelectedTab(QuillerTab::client); },
         [](const QuillerViewModel&) { return true; }},
    };
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s mock-port websocket-url mcp-command\n", argv[0]);
        return 2;
    }
    const std::vector<Step> steps = session(argv[1], argv[2], argv[3]);
    // Qt reads the arguments too: it is given none of these.
    int qtArgc = 1;
    return quiller::runQuillerApplication(qtArgc, argv, [&steps](quiller::QuillerApp& app) {
        (new SessionScript(app.viewModel(), steps))->setParent(&app);
    });
}
