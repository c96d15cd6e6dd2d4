// A whole session over the real services, then a search of everything it
// wrote: the workspace, the history and the log hold no secret value in any
// form a secret travels in - as typed, percent-encoded (query and form style),
// JSON-escaped or Base64, a Basic credential included - whether it went out
// in a header, a query value, a path segment or Basic authentication, and
// whether the request was typed, captured by the mock server and replayed, or
// loaded back from the history.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/ViewModels/RealPorts.h"
#include "TarnKit/Base/BuildInfo.h"
#include "TarnKit/Concurrency/Executors.h"
#include "TarnKit/Concurrency/MainThreadFeed.h"
#include "TarnKit/Net/URLComponents.h"
#include "TarnKit/System/InMemoryKeychain.h"
#include "TarnKit/Text/Base64.h"
#include "TarnKit/Utilities/TarnAppLogger.h"
#include "support/EnvironmentScope.h"
#include "support/LoopbackHTTPServer.h"
#include "support/ManualExecutors.h"
#include "support/TemporaryFolder.h"
#include "support/ViewModelFakes.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quiller::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Secret {
    std::string key;
    std::string value;
};

const std::vector<Secret> kSecrets = {
    {"token", "hdr-T0ken/9+x"},  // a header
    {"q", "qry s3cret&x=1"},     // a query value, encoded on the wire
    {"seg", "s3gment-P4th"},     // a path segment
    {"pass", "b4sic-p@ss:word"}, // the password of Basic authentication
};
constexpr std::string_view kUser = "alice";

// JSON string content escaped the way many writers do it: "\/" for a slash,
// and "\u0026", "\u003c", "\u003e" for the characters of markup.
std::string jsonEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '/':
            out += "\\/";
            break;
        case '&':
            out += "\\u0026";
            break;
        case '<':
            out += "\\u003c";
            break;
        case '>':
            out += "\\u003e";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Every form in which a value can end up in a file.
std::set<std::string> formsOf(const std::string& value) {
    std::set<std::string> forms = {value, tarn::percentEncodedQueryComponent(value),
                                   tarn::base64::encode(value)};
    std::string form = tarn::percentEncodedQueryComponent(value);
    for (std::size_t at = form.find("%20"); at != std::string::npos; at = form.find("%20", at))
        form.replace(at, 3, "+");
    forms.insert(form);
    std::string escaped;
    for (const char c : value)
        escaped += c == '/' ? std::string("\\/") : std::string(1, c);
    forms.insert(escaped);
    forms.insert(jsonEscaped(value));
    return forms;
}

std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SecretSessionTest : public ::testing::Test {
protected:
    SecretSessionTest() {
        std::vector<KeyValueRow> variables = {
            KeyValueRow{.key = "user", .value = std::string(kUser)}};
        for (const Secret& secret : kSecrets)
            variables.push_back(
                KeyValueRow{.key = secret.key, .value = secret.value, .isSecret = true});
        environment = makeEnvironment("Session", std::move(variables));
        {
            QuillerWorkspaceStore writer(data, keychain);
            EXPECT_FALSE(
                writer.save(QuillerWorkspacePayload{.collections = {makeCollection("Session", {})},
                                                    .environments = {environment},
                                                    .activeEnvironmentID = environment.id,
                                                    .mockRoutes = {},
                                                    .proxyPort = 0}));
        }
        QuillerViewModelPorts ports =
            makeRealPorts(main, background, std::make_shared<FakeClipboard>(),
                          std::make_shared<FakeFilePanels>(), std::make_shared<FakeURLOpener>());
        ports.launchAtLogin = std::make_shared<FakeLaunchAtLogin>();
        ports.workspaceStore = std::make_shared<WorkspaceStoreAdapter>(data, keychain);
        ports.historyStore = std::make_shared<HistoryStoreAdapter>(data);
        // The application's own shared log, which the services write to as
        // well; it is the process's, so it starts empty for each session.
        ports.logger = nullptr;
        sharedLog().clear();
        ports.language = tarn::TarnLanguage::en;
        viewModel = std::make_unique<QuillerViewModel>(std::move(ports));
        // The keychain is read off the main thread.
        EXPECT_TRUE(pumpUntil([&] {
            const std::vector<KeyValueRow>& rows = vm().environments().at(0).variables;
            return std::all_of(rows.begin(), rows.end(),
                               [](const KeyValueRow& row) { return !row.value.empty(); });
        }));
    }

    ~SecretSessionTest() override {
        if (viewModel && viewModel->isProxyRunning())
            viewModel->toggleProxyServer();
        viewModel.reset();
        background.reset();
    }

    bool pumpUntil(const std::function<bool()>& done) {
        return tarn::testing::pumpUntil(*main, done);
    }
    // The same for what the services report in batches (captured exchanges,
    // frames): a frame passes on the virtual clock at each look.
    bool pumpBatchesUntil(const std::function<bool()>& done) {
        return pumpUntil([&] {
            main->advance(tarn::MainThreadFeed<WebSocketFrameItem>::frameInterval);
            return done();
        });
    }

    // Sends the selected request and waits for its end.
    void send() {
        const std::size_t entries = vm().executionHistory().size();
        vm().sendActiveRequest();
        ASSERT_TRUE(pumpUntil([&] { return !vm().isSending(); }));
        ASSERT_EQ(vm().executionHistory().size(), entries + 1);
    }

    void addAndSelect(APIRequestSpec request) {
        auto collections = vm().collections();
        collections[0].requests.insert(collections[0].requests.begin(), request);
        vm().setCollections(std::move(collections));
        vm().setSelectedRequestID(request.id);
        vm().persist();
    }

    QuillerViewModel& vm() { return *viewModel; }

    // Every secret in every form it may take, named for the failure message.
    static std::vector<std::pair<std::string, std::string>> forbiddenForms() {
        std::vector<std::pair<std::string, std::string>> forbidden;
        for (const Secret& secret : kSecrets)
            for (const std::string& form : formsOf(secret.value))
                forbidden.emplace_back(secret.key, form);
        for (const Secret& secret : kSecrets)
            if (secret.key == "pass")
                for (const std::string& form :
                     formsOf(tarn::base64::encode(std::string(kUser) + ":" + secret.value)))
                    forbidden.emplace_back("Basic credential", form);
        return forbidden;
    }

    static void expectNoSecretIn(std::string_view text, const std::string& where) {
        for (const auto& [name, form] : forbiddenForms())
            EXPECT_EQ(text.find(form), std::string::npos)
                << name << " as \"" << form << "\" in " << where;
    }

    static tarn::TarnAppLogger& sharedLog() {
        return tarn::TarnAppLogger::shared(tarn::buildinfo::productName);
    }

    // Searches every file the session left (data folder and log); returns
    // their names.
    std::set<std::string> expectNoSecretInAnyFile() const {
        std::set<std::string> searched;
        std::vector<fs::path> files = {sharedLog().currentLogFileURL()};
        for (const auto& item : fs::recursive_directory_iterator(folder.path()))
            if (item.is_regular_file())
                files.push_back(item.path());
        for (const fs::path& file : files) {
            if (!fs::exists(file))
                continue;
            searched.insert(file.filename().string());
            expectNoSecretIn(contentsOf(file), file.string());
        }
        // The search saw the files it is about.
        EXPECT_TRUE(searched.contains("workspace.json"));
        EXPECT_TRUE(searched.contains("history.json"));
        EXPECT_TRUE(searched.contains("quiller.log"));
        return searched;
    }

    tarn::testing::TemporaryFolder folder{"quiller-secrets"};
    fs::path data = folder.path() / "data";
    tarn::testing::EnvironmentScope dataHome{"XDG_DATA_HOME", data.string()};
    tarn::InMemoryKeychain keychain;
    std::shared_ptr<tarn::testing::ManualMainExecutor> main =
        std::make_shared<tarn::testing::ManualMainExecutor>();
    std::shared_ptr<tarn::ThreadBackgroundExecutor> background =
        std::make_shared<tarn::ThreadBackgroundExecutor>();
    APIEnvironmentProfile environment;
    std::unique_ptr<QuillerViewModel> viewModel;
};

TEST_F(SecretSessionTest, NoFileOfTheSessionHoldsASecretInAnyForm) {
    vm().setProxyPortText("0");
    vm().toggleProxyServer();
    ASSERT_TRUE(vm().isProxyRunning()) << vm().toastMessage().value_or("");
    const std::string base = "http://127.0.0.1:" + std::to_string(vm().activeProxyPort());

    APIRequestSpec typed = makeRequest("Typed", base + "/echo/{{seg}}");
    typed.queryParams = {KeyValueRow{.key = "lookup", .value = "{{q}}"}};
    typed.headers = {KeyValueRow{.key = "X-Token", .value = "{{token}}"}};
    typed.auth.kind = RequestAuthKind::basic;
    typed.auth.basicUsername = "{{user}}";
    typed.auth.basicPassword = "{{pass}}";
    addAndSelect(typed);
    send();
    ASSERT_EQ(vm().latestResponse()->statusCode, 200) << vm().toastMessage().value_or("");

    // The capture holds what went out, and its replay sends the same again.
    ASSERT_TRUE(pumpBatchesUntil([&] { return vm().capturedExchanges().size() == 1; }));
    const CapturedProxyExchange capture = vm().capturedExchanges().front();
    EXPECT_NE(capture.path.find("s3gment-P4th"), std::string::npos);
    vm().replayExchangeInClient(capture);
    const APIRequestSpec replay = vm().collections()[0].requests[0];
    EXPECT_EQ(replay.url, base + "/echo/{{seg}}");
    EXPECT_EQ(replay.auth.kind, RequestAuthKind::basic);
    send();
    ASSERT_EQ(vm().latestResponse()->statusCode, 200) << vm().toastMessage().value_or("");
    ASSERT_TRUE(pumpBatchesUntil([&] { return vm().capturedExchanges().size() == 2; }));
    const CapturedProxyExchange replayed = vm().capturedExchanges().front();
    EXPECT_EQ(replayed.path, capture.path);
    EXPECT_EQ(replayed.requestHeaders, capture.requestHeaders);

    // A request that fails on its way, naming the path in its log line.
    addAndSelect(makeRequest("Refused", "http://127.0.0.1:1/echo/{{seg}}?lookup={{q}}"));
    send();

    // The typed request, gone from the workspace, comes back from the history.
    vm().deleteRequest(typed.id, vm().collections()[0].id);
    const RequestHistoryEntry typedEntry = vm().executionHistory().back();
    vm().loadHistoryEntry(typedEntry);
    // Its path held a secret variable: the history kept the template, so the
    // replay sends the real value again, never the placeholder.
    const APIRequestSpec fromHistory = vm().collections()[0].requests[0];
    EXPECT_EQ(fromHistory.url.substr(0, fromHistory.url.find('?')), base + "/echo/{{seg}}");
    ASSERT_EQ(vm().selectedRequestID(), fromHistory.id);
    send();
    ASSERT_TRUE(pumpBatchesUntil([&] { return vm().capturedExchanges().size() == 3; }));
    EXPECT_TRUE(vm().capturedExchanges().front().path.starts_with("/echo/s3gment-P4th"))
        << vm().capturedExchanges().front().path;

    vm().toggleProxyServer();
    vm().flushSaves();
    viewModel.reset();

    expectNoSecretInAnyFile();
}

// A server that echoes the request back (an echo route, a debugging API),
// JSON-escaped, and a URL that cannot be composed once filled in: neither the
// data folder, the log nor any toast shows a secret in any form.
TEST_F(SecretSessionTest, AnEchoingServerAndAFailedURLLeaveNoSecretInFilesOrToasts) {
    std::vector<std::string> toasts;
    (void)vm().addObserver([&](const QuillerViewModel::Change& change) {
        if (change.field == QuillerViewModel::Field::toastMessage && vm().toastMessage())
            toasts.push_back(*vm().toastMessage());
    });
    tarn::testing::LoopbackHTTPServer echo;
    echo.setFallback([](const tarn::testing::ServedRequest& request) {
        std::string text = "{\"target\":\"" + jsonEscaped(request.target) + "\"";
        for (const auto& [name, value] : request.headers)
            text += ",\"" + jsonEscaped(name) + "\":\"" + jsonEscaped(value) + "\"";
        text += ",\"body\":\"" + jsonEscaped(request.body) + "\"}";
        return tarn::testing::ScriptedReply::status(200, text).header("Content-Type",
                                                                      "application/json");
    });

    APIRequestSpec echoed = makeRequest("Echoed", echo.url("/anything/{{seg}}"));
    echoed.method = TarnHTTPMethod::post;
    echoed.queryParams = {KeyValueRow{.key = "lookup", .value = "{{q}}"}};
    echoed.headers = {KeyValueRow{.key = "X-Token", .value = "{{token}}"}};
    echoed.auth.kind = RequestAuthKind::basic;
    echoed.auth.basicUsername = "{{user}}";
    echoed.auth.basicPassword = "{{pass}}";
    echoed.bodyKind = RequestBodyKind::json;
    echoed.bodyText = "{\"pass\":\"{{pass}}\",\"token\":\"{{token}}\"}";
    addAndSelect(echoed);
    send();
    ASSERT_EQ(vm().latestResponse()->statusCode, 200) << vm().toastMessage().value_or("");
    // The server did see the secrets: there was something to take out.
    ASSERT_TRUE(echo.waitForRequests(1));
    EXPECT_NE(echo.requests().front().body.find("b4sic-p@ss:word"), std::string::npos);
    EXPECT_NE(vm().executionHistory().front().responseSnippet.str().find("***REDACTED***"),
              std::string::npos);

    addAndSelect(makeRequest("Unparsable", "http://bad%zz/{{seg}}?lookup={{q}}"));
    send();
    ASSERT_FALSE(toasts.empty());
    EXPECT_TRUE(toasts.back().starts_with("Invalid URL: ")) << toasts.back();

    vm().flushSaves();
    viewModel.reset();
    expectNoSecretInAnyFile();
    for (const std::string& toast : toasts)
        expectNoSecretIn(toast, "the toast \"" + toast + "\"");
}

} // namespace
} // namespace quiller::testing
