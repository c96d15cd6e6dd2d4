// A request body of one long line (minified JSON, as an API often takes it)
// in the workbench's body editor: how a reader meets a line of tens of
// kilobytes, wrapped, its display pieces following each other.

#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "QuillerApp/Views/Workbench/APIClientWorkbenchView.h"
#include "pictures/PictureRegistry.h"

#include <QApplication>
#include <QVBoxLayout>
#include <memory>
#include <string>

namespace quiller::pictures {
namespace {

std::string minifiedBody() {
    std::string body = "{\"orders\":[";
    for (int i = 0; body.size() < 48 * 1024; ++i)
        body += "{\"id\":" + std::to_string(1000 + i) +
                ",\"customer\":\"\u00C7a\u011Flar \u00D6zt\u00FCrk\",\"city\":\"\u0130zmir\","
                "\"total\":" +
                std::to_string(19 + i % 80) + ".90,\"paid\":" + (i % 3 ? "true" : "false") + "},";
    return body + "{}],\"count\":0}";
}

QUILLER_PICTURE("workbench/editor-one-line-body", [](PictureContext& context) {
    QuillerViewModel& model = context.viewModel();
    if (const auto indices = model.activeRequestIndices()) {
        const tarn::UUID id = model.collections()[indices->col].requests[indices->req].id;
        model.updateRequest(id, [](APIRequestSpec& request) {
            request.bodyKind = RequestBodyKind::json;
            request.bodyText = minifiedBody();
        });
    }
    APIClientWorkbenchView::setAnimationsEnabled(false);
    auto ground = groundedHost();
    auto* bridge = new ViewModelBridge(model, ground.get());
    auto* layout = new QVBoxLayout(ground.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new APIClientWorkbenchView(model, *bridge));
    ground->resize(1280, 740);
    QApplication::processEvents();
    return ground;
});

} // namespace
} // namespace quiller::pictures
