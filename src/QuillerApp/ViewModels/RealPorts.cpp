#include "QuillerApp/ViewModels/RealPorts.h"

#include "QuillerCore/Engine/RequestHistoryStore.h"
#include "QuillerCore/Services/CollectionRunnerService.h"
#include "QuillerCore/Services/HTTPAndSSEClientService.h"
#include "QuillerCore/Services/LocalHTTPProxyService.h"
#include "QuillerCore/Services/MCPInspectorService.h"
#include "QuillerCore/Services/TarnWebSocketClient.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/System/TarnLaunchAtLogin.h"

#include <string>
#include <system_error>
#include <utility>

namespace quiller {
namespace {

constexpr long launchAtLoginErrorCode = 1099;

std::optional<std::uintmax_t> fileBytes(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(file, error);
    return error ? std::nullopt : std::optional(bytes);
}

} // namespace

std::chrono::steady_clock::time_point SystemClock::steadyNow() const {
    return std::chrono::steady_clock::now();
}

std::chrono::system_clock::time_point SystemClock::wallNow() const {
    return std::chrono::system_clock::now();
}

WorkspaceStoreAdapter::WorkspaceStoreAdapter(std::optional<std::filesystem::path> directory)
    : m_store(std::move(directory)) {}

WorkspaceStoreAdapter::WorkspaceStoreAdapter(
    std::optional<std::filesystem::path> directory, tarn::KeychainBackend& keychain,
    std::vector<std::filesystem::path> spareRecoveryDirectories)
    : m_store(std::move(directory), keychain, std::move(spareRecoveryDirectories)) {}

QuillerWorkspacePayload WorkspaceStoreAdapter::load() {
    return m_store.load();
}

WorkspaceStorePort::DeferredLoad WorkspaceStoreAdapter::loadDeferringSecrets() {
    QuillerWorkspacePayload payload = m_store.loadWithoutSecrets();
    return {std::move(payload), m_store.hasSecretsToRead()};
}

std::vector<StoredSecret> WorkspaceStoreAdapter::loadSecrets(std::stop_token stop) {
    return m_store.loadSecrets(std::move(stop));
}

std::vector<StoredSecret> WorkspaceStoreAdapter::secretPlaces() {
    return m_store.secretPlaces();
}

bool WorkspaceStoreAdapter::moveSecretsToKeyring(std::stop_token stop) {
    return m_store.moveSecretsToKeyring(std::move(stop));
}

void WorkspaceStoreAdapter::stopWaitingForKeychain() {
    m_store.stopWaitingForKeychain();
}

void WorkspaceStoreAdapter::save(const QuillerWorkspacePayload& payload) {
    if (std::optional<tarn::PlatformError> failure = m_store.save(payload))
        throw std::move(*failure);
}

void WorkspaceStoreAdapter::saveSnapshot(const QuillerWorkspaceSnapshot& snapshot) {
    if (std::optional<tarn::PlatformError> failure = m_store.save(snapshot))
        throw std::move(*failure);
}

void WorkspaceStoreAdapter::prepareSaving(
    const std::vector<std::shared_ptr<const SharedRequestCollection>>& pieces,
    std::stop_token stop) {
    m_store.prepareSaving(pieces, std::move(stop));
}

std::optional<std::filesystem::path> WorkspaceStoreAdapter::setUnreadableFileAside() {
    return m_store.setUnreadableFileAside();
}

std::optional<std::filesystem::path> WorkspaceStoreAdapter::secretsFallbackFile() {
    return m_store.secretsFallbackFile();
}

std::filesystem::path
WorkspaceStoreAdapter::keepRecoveryCopy(const QuillerWorkspaceSnapshot& snapshot) {
    return m_store.keepRecoveryCopy(snapshot);
}

std::vector<RecoveryCopy> WorkspaceStoreAdapter::recoveryCopies() {
    return m_store.recoveryCopies();
}

void WorkspaceStoreAdapter::rememberAnnounced(const std::vector<RecoveryCopy>& copies) {
    m_store.rememberAnnounced(copies);
}

std::optional<std::string> WorkspaceStoreAdapter::unwritableReason() {
    return m_store.unwritableReason();
}

std::optional<std::filesystem::path> WorkspaceStoreAdapter::tidyKeychainFile() {
    return m_store.tidyKeychainFile();
}

std::vector<std::filesystem::path> WorkspaceStoreAdapter::takeChangedFilesKept() {
    return m_store.takeChangedFilesKept();
}

std::vector<std::filesystem::path> WorkspaceStoreAdapter::takeKeychainFilesSetAside() {
    return m_store.takeKeychainFilesSetAside();
}

bool WorkspaceStoreAdapter::keychainAwaitsUnlock() {
    return m_store.keychainAwaitsUnlock();
}

std::optional<std::uintmax_t> WorkspaceStoreAdapter::storedFileBytes() {
    return fileBytes(m_store.fileURL());
}

bool WorkspaceStoreAdapter::fileChangedSinceLastWrite() {
    return m_store.fileChangedSinceLastWrite();
}

bool WorkspaceStoreAdapter::lastsOnlyThisSession(const std::filesystem::path& copy) {
    return QuillerWorkspaceStore::lastsOnlyThisSession(copy);
}

HistoryStoreAdapter::HistoryStoreAdapter(std::optional<std::filesystem::path> folder)
    : m_store(std::make_unique<RequestHistoryStore>(std::move(folder),
                                                    RequestHistoryEngine::maxEntries)) {}

HistoryStoreAdapter::~HistoryStoreAdapter() = default;

std::vector<RequestHistoryEntry> HistoryStoreAdapter::load() {
    return m_store->load();
}

void HistoryStoreAdapter::save(const std::vector<RequestHistoryEntry>& entries) {
    if (std::optional<tarn::PlatformError> failure = m_store->save(entries))
        throw std::move(*failure);
}

void HistoryStoreAdapter::clear() {
    if (std::optional<tarn::PlatformError> failure = m_store->clear())
        throw std::move(*failure);
}

std::optional<std::filesystem::path> HistoryStoreAdapter::setUnreadableFileAside() {
    return m_store->setUnreadableFileAside();
}

std::optional<std::uintmax_t> HistoryStoreAdapter::storedFileBytes() {
    return fileBytes(m_store->fileURL());
}

std::vector<std::filesystem::path> HistoryStoreAdapter::takeChangedFilesKept() {
    return m_store->takeChangedFilesKept();
}

bool HistoryStoreAdapter::fileChangedSinceLastWrite() {
    return m_store->fileChangedSinceLastWrite();
}

HTTPResponseSnapshot RequestExecutionAdapter::execute(const APIRequestSpec& spec,
                                                      const VariableMap& variables,
                                                      ExecutionLogging logging,
                                                      std::stop_token stop) {
    return HTTPAndSSEClientService::execute(spec, variables, logging, std::move(stop));
}

GraphQLSchemaSummary RequestExecutionAdapter::executeGraphQLIntrospection(
    const APIRequestSpec& spec, const VariableMap& variables, std::stop_token stop) {
    return HTTPAndSSEClientService::executeGraphQLIntrospection(spec, variables, std::move(stop));
}

void RequestExecutionAdapter::streamSSE(const std::string& url, const HeaderList& headers,
                                        const std::optional<std::string>& body,
                                        TarnHTTPMethod method, const SSEEventHandler& onEvent,
                                        std::stop_token stop) {
    HTTPAndSSEClientService::streamSSE(
        url, headers, body, method, [&onEvent](const SSEStreamEvent& event) { onEvent(event); },
        std::move(stop));
}

std::vector<CollectionRunStepResult> CollectionRunnerAdapter::runCollection(
    const APIRequestCollection& collection, const VariableMap& initialVariables,
    const UnknownVariables& unknown, const ExtractionRules& extractorsByRequestID,
    std::stop_token stop) {
    return CollectionRunnerService::runCollection(collection, initialVariables,
                                                  extractorsByRequestID, std::move(stop), unknown);
}

LoadBenchmarkReport CollectionRunnerAdapter::runLoadBenchmark(const APIRequestSpec& spec,
                                                              const VariableMap& variables,
                                                              int totalRequests, int concurrency,
                                                              std::stop_token stop) {
    return CollectionRunnerService::runLoadBenchmark(spec, variables, totalRequests, concurrency,
                                                     std::move(stop));
}

MCPInspectorPort::Inspection MCPInspectorAdapter::inspectStdioServer(
    const std::string& commandLine, const std::optional<std::string>& callToolName,
    const std::string& callArgumentsJSON, std::stop_token stop) {
    auto result = MCPInspectorService::inspectStdioServer(commandLine, callToolName,
                                                          callArgumentsJSON, std::move(stop));
    return Inspection{.tools = std::move(result.tools), .rawOutput = std::move(result.rawOutput)};
}

MockServerAdapter::MockServerAdapter() : m_service(std::make_unique<LocalHTTPProxyService>()) {}

MockServerAdapter::~MockServerAdapter() = default;

void MockServerAdapter::setExchangeHandler(ExchangeHandler handler) {
    m_service->setOnExchangeCaptured(
        [handler = std::move(handler)](const CapturedProxyExchange& exchange) {
            if (handler)
                handler(exchange);
        });
}

void MockServerAdapter::updateMockRoutes(const std::vector<MockRouteRule>& routes) {
    m_service->updateMockRoutes(routes);
}

std::uint16_t MockServerAdapter::start(std::uint16_t port) {
    return m_service->start(port);
}

void MockServerAdapter::stop() {
    m_service->stop();
}

WebSocketAdapter::WebSocketAdapter() = default;

WebSocketAdapter::~WebSocketAdapter() = default;

void WebSocketAdapter::setMessageHandler(MessageHandler handler) {
    m_onMessage = std::move(handler);
}

void WebSocketAdapter::setDisconnectHandler(DisconnectHandler handler) {
    m_onDisconnect = std::move(handler);
}

bool WebSocketAdapter::connect(const std::string& url) {
    // Made on first use: the client loads the system's certificates, which
    // start-up should not wait for.
    if (!m_client) {
        m_client = std::make_unique<TarnWebSocketClient>();
        m_client->setOnMessage([handler = m_onMessage](const WebSocketFrameItem& frame) {
            if (handler)
                handler(frame);
        });
        m_client->setOnDisconnect(
            [handler = m_onDisconnect](const std::optional<std::string>& description) {
                if (handler)
                    handler(description);
            });
    }
    return m_client->connect(url);
}

void WebSocketAdapter::disconnect() {
    if (m_client)
        m_client->disconnect();
}

void WebSocketAdapter::send(const std::string& text) {
    if (m_client)
        m_client->send(text);
}

bool LaunchAtLoginAdapter::isEnabled() {
    return tarn::TarnLaunchAtLogin::isEnabled();
}

void LaunchAtLoginAdapter::setEnabled(bool enabled) {
    if (!tarn::TarnLaunchAtLogin::setEnabled(enabled))
        throw tarn::PlatformError("Quiller", launchAtLoginErrorCode,
                                  enabled ? "The autostart entry could not be written."
                                          : "The autostart entry could not be removed.");
}

QuillerViewModelPorts makeRealPorts(std::shared_ptr<tarn::MainExecutor> main,
                                    std::shared_ptr<tarn::BackgroundExecutor> background,
                                    std::shared_ptr<ClipboardPort> clipboard,
                                    std::shared_ptr<FilePanelsPort> filePanels,
                                    std::shared_ptr<URLOpenerPort> urlOpener) {
    QuillerViewModelPorts ports;
    ports.main = std::move(main);
    ports.background = std::move(background);
    ports.clock = std::make_shared<SystemClock>();
    ports.clipboard = std::move(clipboard);
    ports.filePanels = std::move(filePanels);
    ports.urlOpener = std::move(urlOpener);
    ports.launchAtLogin = std::make_shared<LaunchAtLoginAdapter>();
    ports.workspaceStore = std::make_shared<WorkspaceStoreAdapter>();
    ports.historyStore = std::make_shared<HistoryStoreAdapter>();
    ports.requestExecution = std::make_shared<RequestExecutionAdapter>();
    ports.collectionRunner = std::make_shared<CollectionRunnerAdapter>();
    ports.mcpInspector = std::make_shared<MCPInspectorAdapter>();
    ports.mockServer = std::make_shared<MockServerAdapter>();
    ports.webSocket = std::make_shared<WebSocketAdapter>();
    return ports;
}

} // namespace quiller
