#include "QuillerApp/ViewModels/ViewModelStreams.h"

#include "QuillerApp/ViewModels/BoundedText.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelJobTemplates.h"
#include "QuillerApp/ViewModels/ViewModelListSteps.h"
#include "QuillerApp/ViewModels/ViewModelSecrets.h"
#include "TarnKit/Concurrency/MainThreadFeed.h"

#include <deque>
#include <string>
#include <utility>

namespace quiller {

ViewModelStreams::ViewModelStreams(QuillerViewModel& owner) : m_owner(owner) {}

// The feeds close: what their senders still send finds nobody.
ViewModelStreams::~ViewModelStreams() = default;

void ViewModelStreams::connectServices() {
    // The services call back on their own threads; each callback hops to the
    // main thread and is dropped there once the view model is gone.
    // Exchanges and frames come in batches, at most one job a frame.
    m_exchangeFeed = std::make_unique<tarn::MainThreadFeed<CapturedProxyExchange>>(
        m_owner.m_ports.main, QuillerViewModel::maxCapturedExchanges,
        [this](std::deque<CapturedProxyExchange> batch) {
            m_owner.prependRows(m_owner.m_capturedExchanges,
                                QuillerViewModelField::capturedExchanges, std::move(batch),
                                QuillerViewModel::maxCapturedExchanges);
        });
    m_owner.m_ports.mockServer->setExchangeHandler(m_exchangeFeed->sender());
    // A new connection clears the list (toggleWebSocket).
    m_wsFeed = std::make_unique<tarn::MainThreadFeed<WebSocketFrameItem>>(
        m_owner.m_ports.main, QuillerViewModel::maxStreamRows,
        [this](std::deque<WebSocketFrameItem> batch) {
            m_owner.prependRows(m_owner.m_wsFrames, QuillerViewModelField::wsFrames,
                                std::move(batch), QuillerViewModel::maxStreamRows);
        });
    m_owner.m_ports.webSocket->setMessageHandler(m_wsFeed->sender());
    const auto post = m_owner.mainThreadPoster();
    m_owner.m_ports.webSocket->setDisconnectHandler(
        [this, post](std::optional<std::string> reason) {
            post([this, reason = std::move(reason)] { webSocketDisconnected(reason); });
        });
}

void ViewModelStreams::webSocketDisconnected(const std::optional<std::string>& reason) {
    m_owner.setIsWSConnected(false);
    if (!reason || reason->empty())
        return;
    // Names the facility itself, so it is the same in every language.
    m_owner.showToast("WebSocket: " + *reason, ToastKind::error);
    // The console keeps it once the toast has gone; one short sentence, as
    // the server's words may be long.
    m_owner.setWsCloseReason(boundedText::firstLine(m_owner.maskSecretValues(*reason)));
}

void ViewModelStreams::dropWaitingFrames() {
    m_wsFeed->clear();
}

void ViewModelStreams::stop() {
    if (m_sseTask)
        m_sseTask->requestStop();
}

void ViewModelStreams::toggleSSEStream() {
    if (m_owner.m_isSSEStreaming) {
        if (m_sseTask)
            m_sseTask->requestStop();
        m_sseTask.reset();
        // Whatever the stopped stream still reports belongs to no stream now:
        // a late failure must not toast a stop the user asked for, and its
        // waiting events are dropped with its feed.
        ++m_sseGeneration;
        m_sseFeed.reset();
        m_owner.setIsSSEStreaming(false);
        return;
    }

    // The stream would carry the unknown value as empty.
    if (m_owner.m_secrets->refusedForUnknownSecret(m_owner.m_sseURL))
        return;
    // A task kept from an earlier stream has ended by now; stopping it anyway
    // guarantees that no two streams ever feed the console.
    if (m_sseTask)
        m_sseTask->requestStop();
    m_sseTask.reset();
    const std::uint64_t generation = ++m_sseGeneration;

    m_owner.setSseEvents({});
    m_owner.setIsSSEStreaming(true);
    // Resolved once: later edits of the environment do not reach this stream.
    std::string url =
        EnvironmentTemplateEngine::interpolate(m_owner.m_sseURL, m_owner.activeVariables());

    // A feed of this stream's own: an older stream's events never reach it.
    m_sseFeed = std::make_unique<tarn::MainThreadFeed<SSEStreamEvent>>(
        m_owner.m_ports.main, QuillerViewModel::maxStreamRows,
        [this](std::deque<SSEStreamEvent> batch) {
            m_owner.prependRows(m_owner.m_sseEvents, QuillerViewModelField::sseEvents,
                                std::move(batch), QuillerViewModel::maxStreamRows);
        });
    auto finish = [this, generation] {
        if (generation != m_sseGeneration)
            return false;
        // The last events wait for their frame no longer than the stream.
        m_sseFeed->flush();
        m_sseFeed.reset();
        m_sseTask.reset();
        m_owner.setIsSSEStreaming(false);
        return true;
    };

    m_sseTask = m_owner.runJob(
        [service = m_owner.m_ports.requestExecution, url = std::move(url),
         onEvent = m_sseFeed->sender()](std::stop_token stop) {
            service->streamSSE(url, {}, std::nullopt, TarnHTTPMethod::get, onEvent, stop);
        },
        [finish] { finish(); },
        [this, finish](const JobFailure& failure) {
            if (finish() && !failure.stopRequested)
                m_owner.showToast(failure.description, ToastKind::error);
        });
}

} // namespace quiller
