// Pictures of long lines in the request workbench: a request body of one
// long line (minified JSON, as an API often takes it) in the body editor, and
// one-line responses (a text/plain body, JSON that is one long string), each
// shown in display pieces from its first screen.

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

std::string minifiedBody() {
    std::string body = "{\"orders\":[";
    for (int i = 0; body.size() < 48 * 1024; ++i)
        body += "{\"id\":" + std::to_string(1000 + i) +
                ",\"customer\":\"\u00C7a\u011Flar \u00D6zt\u00FCrk\",\"city\":\"\u0130zmir\","
                "\"total\":" +
                std::to_string(19 + i % 80) + ".90,\"paid\":" + (i % 3 ? "true" : "false") + "},";
    return body + "{}],\"count\":0}";
}

std::unique_ptr<QWidget> workbench(QuillerViewModel& model) {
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
    return workbench(model);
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

QUILLER_PICTURE("workbench/editor-one-line-body", [](PictureContext& context) {
    QuillerViewModel& model = context.viewModel();
    if (const auto indices = model.activeRequestIndices()) {
        const tarn::UUID id = model.collections()[indices->col].requests[indices->req].id;
        model.updateRequest(id, [](APIRequestSpec& request) {
            request.bodyKind = RequestBodyKind::json;
            request.bodyText = minifiedBody();
        });
    }
    return workbench(model);
});

} // namespace
} // namespace quiller::pictures
