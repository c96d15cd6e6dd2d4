// MCP server inspection: listing a server's tools and calling one.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/ViewModelJobTemplates.h"
#include "TarnKit/Base/Numbers.h"

#include <optional>
#include <string>
#include <utility>

namespace quiller {

void QuillerViewModel::discoverMCPTools() {
    startJob(
        JobKind::mcpDiscovery,
        [service = m_ports.mcpInspector, commandLine = m_mcpCommandLine](std::stop_token stop) {
            return service->inspectStdioServer(commandLine, std::nullopt, "{}", stop);
        },
        [this, commandLine = m_mcpCommandLine](MCPInspectorPort::Inspection inspection) {
            const std::size_t count = inspection.tools.size();
            std::optional<std::string> first;
            if (!inspection.tools.empty())
                first = inspection.tools.front().name;
            m_mcpToolsCommandLine = commandLine;
            setMcpTools(std::move(inspection.tools));
            // A selection the user made stays, even when this server lacks it.
            if (m_selectedMCPToolName.empty() && first)
                setSelectedMCPToolName(std::move(*first));
            setMcpRawLog(paneText(inspection.rawOutput));
            const std::string n = tarn::numbers::formatInteger(static_cast<long long>(count));
            return JobEnd{Toast{text("Found " + n + " MCP tools.", n + " MCP aracı keşfedildi."),
                                ToastKind::info}};
        },
        [this, commandLine = m_mcpCommandLine](JobFailure failure) {
            // The tools listed are another server's: kept, they would read as
            // this one's. A failed retry of their own command keeps them.
            if (commandLine != m_mcpToolsCommandLine && !m_mcpTools.empty()) {
                m_mcpToolsCommandLine.clear();
                setMcpTools({});
            }
            return mcpFailed(std::move(failure));
        });
}

void QuillerViewModel::invokeSelectedMCPTool() {
    if (m_selectedMCPToolName.empty())
        return;
    startJob(
        JobKind::mcpToolCall,
        [service = m_ports.mcpInspector, commandLine = m_mcpCommandLine,
         name = m_selectedMCPToolName, arguments = m_mcpArgumentsJSON](std::stop_token stop) {
            return service->inspectStdioServer(commandLine, name, arguments, stop);
        },
        [this, name = m_selectedMCPToolName](MCPInspectorPort::Inspection inspection) {
            // Only the call's output matters: the tools stay as discovered.
            setMcpRawLog(paneText(inspection.rawOutput));
            return JobEnd{Toast{
                text("Executed MCP tool '" + name + "'.", "'" + name + "' MCP aracı çalıştırıldı."),
                ToastKind::info}};
        },
        [this](JobFailure failure) { return mcpFailed(std::move(failure)); });
}

QuillerViewModel::JobEnd QuillerViewModel::mcpFailed(JobFailure failure) {
    setMcpRawLog(paneText(failure.description));
    // A server's flood may make the text megabytes long: moved, not copied.
    return Toast{std::move(failure.description), ToastKind::error};
}

} // namespace quiller
