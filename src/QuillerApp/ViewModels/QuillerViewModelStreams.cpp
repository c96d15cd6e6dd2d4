// The event-stream consoles: Server-Sent Events and the WebSocket.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelJobs.h"
#include "QuillerApp/ViewModels/ViewModelListSteps.h"
#include "QuillerApp/ViewModels/ViewModelSecrets.h"
#include "QuillerApp/ViewModels/ViewModelStreams.h"

#include <exception>

namespace quiller {

void QuillerViewModel::toggleSSEStream() {
    m_streams->toggleSSEStream();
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
        showToast(failureDescription(error), ToastKind::error);
        return;
    }
    if (connected) {
        // The console shows this connection's frames only.
        m_streams->dropWaitingFrames();
        setWsFrames({});
        if (m_wsCloseReason)
            setWsCloseReason(std::nullopt);
        setIsWSConnected(true);
        showToast(text("WebSocket connected.", "WebSocket bağlandı."), ToastKind::info);
    } else {
        showToast(text("Invalid WebSocket URL.", "Geçersiz WebSocket adresi."), ToastKind::error);
    }
}

void QuillerViewModel::sendWebSocketMessage() {
    if (!m_isWSConnected || m_wsDraftMessage.empty())
        return;
    const std::string message = m_wsDraftMessage;
    m_ports.webSocket->send(message);
}

} // namespace quiller
