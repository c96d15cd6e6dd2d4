// Pictures of one-line responses in the request workbench: a text/plain body
// on one line and JSON that is one long string, each shown in display pieces
// from its first screen.

#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "QuillerApp/Views/Workbench/APIClientWorkbenchView.h"
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "pictures/PictureRegistry.h"

#include <QApplication>
#include <QVBoxLayout>
#include <memory>
#include <string>

namespace quiller::pictures {
namespace {

// A token of `bytes` characters, as a server sends a signed blob.
std::string blob(std::size_t bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    text.reserve(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        text += kAlphabet[(i * 37 + i / 7) % 64];
    return text;
}

std::unique_ptr<QWidget> oneLineResponse(PictureContext& context, const std::string& body,
                                         const std::string& pretty, const char* contentType) {
    QuillerViewModel& model = context.viewModel();
    HTTPResponseSnapshot snapshot;
    snapshot.requestName = "HTTPBin JSON Get";
    snapshot.statusCode = 200;
    snapshot.bodyData = body;
    snapshot.bodyText = body;
    snapshot.prettyBodyText = pretty;
    snapshot.headers = {{"Content-Type", contentType}};
    snapshot.timing = TimingWaterfall{.ttfbMs = 212.4, .totalMs = 275.5};
    model.setLatestResponse(std::move(snapshot));
    APIClientWorkbenchView::setAnimationsEnabled(false);
    auto ground = groundedHost();
    auto* bridge = new ViewModelBridge(model, ground.get());
    auto* layout = new QVBoxLayout(ground.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new APIClientWorkbenchView(model, *bridge));
    ground->resize(1280, 740);
    QApplication::processEvents();
    return ground;
}

QUILLER_PICTURE("workbench/client-pretty-one-line-text", [](PictureContext& context) {
    const std::string body = "token=" + blob(2 * 1024 * 1024);
    return oneLineResponse(context, body, body, "text/plain");
});

QUILLER_PICTURE("workbench/client-pretty-one-line-json-string", [](PictureContext& context) {
    const std::string body = "\"data:application/octet-stream;base64," + blob(1024 * 1024) + "\"";
    return oneLineResponse(context, body, JSONInspectorEngine::prettyPrint(body),
                           "application/json");
});

} // namespace
} // namespace quiller::pictures
