#pragma once

// What the services report to the view model as it comes: the event stream
// of the SSE console, the WebSocket's frames and the mock server's captured
// exchanges, each fed to the main thread in batches (one per frame at most),
// and the SSE stream's own job.
//
// Threads: the main thread only, like the view model that owns it; the
// services call the feeds' senders from their own threads.

#include "TarnKit/Concurrency/Executors.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tarn {
template <class T> class MainThreadFeed;
}

namespace quiller {

class QuillerViewModel;
struct CapturedProxyExchange;
struct SSEStreamEvent;
struct WebSocketFrameItem;

class ViewModelStreams {
public:
    explicit ViewModelStreams(QuillerViewModel& owner);
    ~ViewModelStreams();
    ViewModelStreams(const ViewModelStreams&) = delete;
    ViewModelStreams& operator=(const ViewModelStreams&) = delete;

    // Hands the services their callbacks; the owner's constructor calls it
    // once. Each callback hops to the main thread and is dropped there once
    // the view model is gone.
    void connectServices();
    // QuillerViewModel::toggleSSEStream.
    void toggleSSEStream();
    // A new connection shows its own frames only.
    void dropWaitingFrames();
    // The owner's end: the stream in flight is asked to stop.
    void stop();

private:
    // The WebSocket service's end of a connection, on the main thread.
    void webSocketDisconnected(const std::optional<std::string>& reason);

    QuillerViewModel& m_owner;
    // The running SSE stream and the number of the latest start: events and
    // the end of an older stream never touch a newer one.
    std::optional<tarn::BackgroundTask> m_sseTask;
    std::uint64_t m_sseGeneration = 0;
    // The stream's feed is made for each stream and ends with it.
    std::unique_ptr<tarn::MainThreadFeed<SSEStreamEvent>> m_sseFeed;
    std::unique_ptr<tarn::MainThreadFeed<WebSocketFrameItem>> m_wsFeed;
    std::unique_ptr<tarn::MainThreadFeed<CapturedProxyExchange>> m_exchangeFeed;
};

} // namespace quiller
