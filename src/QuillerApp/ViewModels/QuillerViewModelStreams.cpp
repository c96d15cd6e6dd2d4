// The event-stream consoles: Server-Sent Events and the WebSocket.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelJobTemplates.h"
#include "QuillerApp/ViewModels/ViewModelListSteps.h"
#include "QuillerApp/ViewModels/ViewModelSecrets.h"

#include <exception>

namespace quiller {

void QuillerViewModel::toggleSSEStream() {
    if (m_isSSEStreaming) {
        if (m_sseTask)
            m_sseTask->requestStop();
        m_sseTask.reset();
        // Whatever the stopped stream still reports belongs to no stream now:
        // a late failure must not toast a stop the user asked for, and its
        // waiting events are dropped with its feed.
        ++m_sseGeneration;
        m_sseFeed.reset();
        setIsSSEStreaming(false);
        return;
    }

    // The stream would carry the unknown value as empty.
    if (m_secrets->refusedForUnknownSecret(m_sseURL))
        return;
    // A task kept from an earlier stream has ended by now; stopping it anyway
    // guarantees that no two streams ever feed the console.
    if (m_sseTask)
        m_sseTask->requestStop();
    m_sseTask.reset();
    const std::uint64_t generation = ++m_sseGeneration;

    setSseEvents({});
    setIsSSEStreaming(true);
    // Resolved once: later edits of the environment do not reach this stream.
    std::string url = EnvironmentTemplateEngine::interpolate(m_sseURL, activeVariables());

    // A feed of this stream's own: an older stream's events never reach it.
    m_sseFeed = std::make_unique<tarn::MainThreadFeed<SSEStreamEvent>>(
        m_ports.main, maxStreamRows, [this](std::deque<SSEStreamEvent> batch) {
            prependRows(m_sseEvents, Field::sseEvents, std::move(batch), maxStreamRows);
        });
    auto finish = [this, generation] {
        if (generation != m_sseGeneration)
            return false;
        // The last events wait for their frame no longer than the stream.
        m_sseFeed->flush();
        m_sseFeed.reset();
        m_sseTask.reset();
        setIsSSEStreaming(false);
        return true;
    };

    m_sseTask = runJob(
        [service = m_ports.requestExecution, url = std::move(url),
         onEvent = m_sseFeed->sender()](std::stop_token stop) {
            service->streamSSE(url, {}, std::nullopt, TarnHTTPMethod::get, onEvent, stop);
        },
        [finish] { finish(); },
        [this, finish](const JobFailure& failure) {
            if (finish() && !failure.stopRequested)
                showToast(failure.description, true);
        });
}

void QuillerViewModel::toggleWebSocket() {
    if (m_isWSConnected) {
        m_ports.webSocket->disconnect();
        setIsWSConnected(false);
        return;
    }

    if (m_secrets->refusedForUnknownSecret(m_wsURL))
        return;
    const std::string url = EnvironmentTemplateEngine::interpolate(m_wsURL, activeVariables());
    bool connected = false;
    try {
        connected = m_ports.webSocket->connect(url);
    } catch (const std::exception& error) {
        // The client cannot work at all: say why instead of calling the URL bad.
        showToast(failureDescription(error), true);
        return;
    }
    if (connected) {
        // The console shows this connection's frames only.
        m_wsFeed->clear();
        setWsFrames({});
        if (m_wsCloseReason)
            setWsCloseReason(std::nullopt);
        setIsWSConnected(true);
        showToast(text("WebSocket connected.", "WebSocket bağlandı."), false);
    } else {
        showToast(text("Invalid WebSocket URL.", "Geçersiz WebSocket adresi."), true);
    }
}

void QuillerViewModel::sendWebSocketMessage() {
    if (!m_isWSConnected || m_wsDraftMessage.empty())
        return;
    const std::string message = m_wsDraftMessage;
    m_ports.webSocket->send(message);
}

} // namespace quiller
