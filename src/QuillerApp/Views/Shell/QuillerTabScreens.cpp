#include "QuillerApp/Views/Shell/QuillerTabScreens.h"

#include "QuillerApp/Views/Environments/EnvironmentsAndSettingsView.h"
#include "QuillerApp/Views/History/RequestHistoryTimelineView.h"
#include "QuillerApp/Views/MCP/MCPInspectorView.h"
#include "QuillerApp/Views/Mock/LocalProxyAndMockView.h"
#include "QuillerApp/Views/Runner/CollectionRunnerAndBenchmarkView.h"
#include "QuillerApp/Views/Streams/StreamAndWebSocketView.h"
#include "QuillerApp/Views/Workbench/APIClientWorkbenchView.h"

namespace quiller {

std::unique_ptr<QWidget> makeTabScreen(QuillerTab tab, QuillerViewModel& model,
                                       ViewModelBridge& bridge) {
    switch (tab) {
    case QuillerTab::client:
        return std::make_unique<APIClientWorkbenchView>(model, bridge);
    case QuillerTab::history:
        return std::make_unique<RequestHistoryTimelineView>(model, bridge);
    case QuillerTab::runner:
        return std::make_unique<CollectionRunnerAndBenchmarkView>(model, bridge);
    case QuillerTab::streaming:
        return std::make_unique<StreamAndWebSocketView>(model, bridge);
    case QuillerTab::mcp:
        return std::make_unique<MCPInspectorView>(model, bridge);
    case QuillerTab::proxy:
        return std::make_unique<LocalProxyAndMockView>(model, bridge);
    case QuillerTab::environments:
        return std::make_unique<EnvironmentsAndSettingsView>(model, bridge);
    }
    return std::make_unique<APIClientWorkbenchView>(model, bridge);
}

} // namespace quiller
