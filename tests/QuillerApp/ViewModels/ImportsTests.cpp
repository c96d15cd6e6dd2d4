#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerCore/Engine/JSONInspectorEngine.h"
#include "support/EnvironmentScope.h"
#include "support/LargestAllocation.h"
#include "support/TemporaryFolder.h"
#include "support/ViewModelFakes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quiller::testing {
namespace {

class ImportsTest : public ViewModelTest {
protected:
    void SetUp() override {
        workspaceStore->payload.collections = {makeCollection("A", {first}),
                                               makeCollection("B", {makeRequest("Other")})};
        workspaceStore->payload.environments = {
            makeEnvironment("Local & Sandbox",
                            {KeyValueRow{.key = "HOST", .value = "h"},
                             KeyValueRow{.key = "PLAIN", .value = "x", .isSecret = true},
                             KeyValueRow{.key = "API_TOKEN", .value = "t1"}}),
            makeEnvironment("Prod", {})};
        workspaceStore->payload.activeEnvironmentID = std::nullopt;
        makeViewModel();
    }

    const std::vector<KeyValueRow>& rows(std::size_t environment = 0) {
        return vm().environments()[environment].variables;
    }

    static std::string readAll(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    APIRequestSpec first = makeRequest("First");
    tarn::testing::TemporaryFolder folder{"quiller-imports"};
};

TEST_F(ImportsTest, CurlImportGoesOnTopOfTheSelectedCollection) {
    vm().setSelectedCollectionID(vm().collections()[1].id);
    vm().importCurl("curl -X POST https://api.test/items");
    settle();
    const auto& requests = vm().collections()[1].requests;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, "https://api.test/items");
    EXPECT_EQ(requests[1].name, "Other");
    EXPECT_EQ(vm().selectedRequestID(), requests[0].id);
    EXPECT_EQ(vm().selectedCollectionID(), vm().collections()[1].id);
    EXPECT_EQ(workspaceSaves().back().collections[1].requests.size(), 2u);
    EXPECT_EQ(vm().toastMessage(), "Imported cURL into B.");
    EXPECT_FALSE(vm().toastIsError());
}

TEST_F(ImportsTest, UnparseableCurlChangesNothing) {
    const auto before = vm().collections();
    vm().importCurl("hello world");
    settle();
    EXPECT_EQ(vm().collections(), before);
    EXPECT_TRUE(workspaceSaves().empty());
    EXPECT_EQ(vm().toastMessage(), "Could not parse cURL command.");
    EXPECT_TRUE(vm().toastIsError());
}

// A paste of two commands imports one and says so, in the user's language;
// the words it could not read are named.
TEST_F(ImportsTest, ACurlImportOfSeveralCommandsSaysWhatWasNotImported) {
    const std::string twoCommands =
        "curl 'http://a.test/site-a' -H 'X-A: 1' stray-s3cret ;\n"
        "curl 'http://b.test/site-b' -H 'Authorization: Bearer site-b-token' --data-raw 'b=2'";
    vm().importCurl(twoCommands);
    settle();
    EXPECT_EQ(vm().toastMessage(), "Imported cURL into A. Words not read: stray-s3cret. 1 more "
                                   "command was not imported.");
    EXPECT_TRUE(vm().toastIsError());
    const APIRequestSpec& imported = vm().collections()[0].requests[0];
    EXPECT_EQ(imported.url, "http://a.test/site-a");
    EXPECT_EQ(imported.auth.kind, RequestAuthKind::none);
    vm().setLanguage(tarn::TarnLanguage::tr);
    vm().importCurl(twoCommands);
    settle();
    EXPECT_EQ(vm().toastMessage(), "cURL isteği içe aktarıldı. Okunmayan sözcükler: "
                                   "stray-s3cret. 1 komut daha içe aktarılmadı.");
    vm().setLanguage(tarn::TarnLanguage::en);
}

// A pasted command is text from anywhere: the files it names are read off
// the main thread, only where the user could mean them, and the message says
// what was read.
TEST_F(ImportsTest, ACurlImportReadsOnlyFilesTheUserCouldMeanAndNamesThem) {
    tarn::testing::EnvironmentScope home("HOME", folder.path().string());
    std::ofstream(folder.path() / "body.json", std::ios::binary) << "{\"a\":1}";
    std::ofstream(folder.path() / "note.txt", std::ios::binary) << "hello";
    vm().importCurl("curl -H 'Content-Type: application/json' -d @body.json -d @~/note.txt "
                    "-d @body.json https://api.test/items");
    EXPECT_EQ(vm().collections()[0].requests.size(), 1u); // not read yet
    settle();
    const auto& requests = vm().collections()[0].requests;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].bodyText, "{\"a\":1}&hello&{\"a\":1}");
    EXPECT_EQ(vm().toastMessage(),
              "Imported cURL into A; read the files ~/body.json (7 B), ~/note.txt (5 B).");
    EXPECT_FALSE(vm().toastIsError());
    vm().setLanguage(tarn::TarnLanguage::tr);
    vm().importCurl("curl -d @note.txt https://api.test/items");
    settle();
    EXPECT_EQ(vm().toastMessage(), "cURL isteği içe aktarıldı; okunan dosya: ~/note.txt (5 B).");
    vm().setLanguage(tarn::TarnLanguage::en);

    const auto before = vm().collections();
    const struct {
        std::string command;
        std::string toastStart;
        std::string toastEnd;
    } refused[] = {
        {"curl -d @/nonexistent-quiller-folder/body.json https://api.test/items",
         "The command names the file \"/nonexistent-quiller-folder/body.json\"",
         ", which does not exist."},
        {"curl -d @../../../../../../etc/passwd https://api.test/items",
         "The command names the file \"../../../../../../etc/passwd\" (looked for at /etc/passwd)",
         ", which is outside the home folder."},
        {"curl -d @/proc/self/environ https://api.test/items",
         "The command names the file \"/proc/self/environ\" (looked for at /proc/",
         "/environ), which is in /proc, where the system shows its own state."},
        {"curl -T /dev/stdin https://api.test/items", "The command names the file \"/dev/stdin\"",
         ", where the system shows its own state."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.command);
        vm().importCurl(c.command);
        settle();
        EXPECT_EQ(vm().collections(), before);
        const std::string toast = vm().toastMessage().value_or("");
        EXPECT_TRUE(toast.starts_with(c.toastStart)) << toast;
        EXPECT_TRUE(toast.ends_with(c.toastEnd)) << toast;
        EXPECT_TRUE(vm().toastIsError());
    }
}

// A body of megabytes read by an import is copied for the saver where it was
// read: a copy on the main thread faults in fresh memory page by page, tens
// of milliseconds in one turn. That copy stands for the request only as it
// came in: an edit before the snapshot is in the file.
TEST_F(ImportsTest, ALargeImportedBodyIsSavedWithoutACopyOnTheMainThread) {
    if (!LargestAllocationWatch::available())
        GTEST_SKIP() << "no allocation hooks in this build";
    tarn::testing::EnvironmentScope home("HOME", folder.path().string());
    std::string body;
    for (int line = 0; body.size() < (1u << 20); ++line)
        body += "line " + std::to_string(line) + " of a large body\n";
    std::ofstream(folder.path() / "large.txt", std::ios::binary) << body;
    const struct {
        const char* name;
        std::string editedURL;
    } cases[] = {
        {"as imported", ""},
        {"edited before the snapshot", "https://api.test/edited"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vm().importCurl("curl --data-binary @large.txt https://api.test/upload");
        background->runAll(); // reads the file, off the main thread
        std::size_t largest = 0;
        {
            LargestAllocationWatch watch;
            main->runUntilIdle(); // the request lands
            const tarn::UUID imported = vm().collections()[0].requests.at(0).id;
            ASSERT_EQ(vm().collections()[0].requests[0].bodyText, body);
            if (!c.editedURL.empty())
                vm().updateRequest(imported, [&](APIRequestSpec& r) { r.url = c.editedURL; });
            vm().persist();
            advance(QuillerViewModel::largeSaveDelay);
            main->runUntilIdle(); // the snapshot
            largest = watch.largest();
        }
        if (c.editedURL.empty()) {
            EXPECT_LT(largest, body.size()) << "the main thread copied the body";
        }
        const APIRequestSpec& saved = workspaceSaves().back().collections.at(0).requests.at(0);
        EXPECT_EQ(saved.bodyText, body);
        EXPECT_EQ(saved.url, c.editedURL.empty() ? "https://api.test/upload" : c.editedURL);
    }
}

TEST_F(ImportsTest, CurlImportWithoutAnyCollectionDoesNothing) {
    vm().setCollections({});
    vm().importCurl("curl https://api.test/items");
    settle();
    EXPECT_TRUE(vm().collections().empty());
    EXPECT_TRUE(workspaceSaves().empty());
    EXPECT_FALSE(vm().toastMessage());
}

TEST_F(ImportsTest, SpecImportAddsACollectionOnTopAndSelectsIt) {
    vm().importOpenAPIOrPostman(R"({"openapi":"3.0.0","info":{"title":"Pets"},)"
                                R"("servers":[{"url":"https://pets.test"}],)"
                                R"("paths":{"/pets":{"get":{},"post":{}}}})");
    settle();
    const auto& imported = vm().collections().front();
    EXPECT_EQ(imported.requests.size(), 2u);
    EXPECT_EQ(vm().selectedCollectionID(), imported.id);
    EXPECT_EQ(vm().selectedRequestID(), imported.requests.front().id);
    EXPECT_EQ(workspaceSaves().back().collections.front().id, imported.id);
    EXPECT_EQ(vm().toastMessage(), "Imported '" + imported.name + "' (2 endpoints).");
    EXPECT_FALSE(vm().toastIsError());

    const auto before = vm().collections();
    vm().importOpenAPIOrPostman(R"({"neither":true})");
    settle();
    EXPECT_EQ(vm().collections(), before);
    EXPECT_EQ(vm().toastMessage(), "Could not recognize OpenAPI 3.0 or Postman v2.1 JSON.");
    EXPECT_TRUE(vm().toastIsError());
}

// The document is parsed by a background job and applied on the main thread
// once it is done, `ended` after the toast. A stop, before the parse or
// after it while the result is on its way, changes nothing, says nothing
// and does not end.
TEST_F(ImportsTest, SpecImportIsParsedInTheBackgroundAndAStoppedOneLandsNothing) {
    const std::string pets = R"({"openapi":"3.0.0","info":{"title":"Pets"},)"
                             R"("paths":{"/pets":{"get":{}}}})";
    enum class Stop { never, beforeTheParse, beforeItLands };
    const struct {
        const char* name;
        std::string document;
        Stop stop;
        std::optional<std::string> toast;
    } cases[] = {
        {"a document", pets, Stop::never, "Imported 'Pets' (1 endpoints)."},
        {"no document", "[]", Stop::never, "Could not recognize OpenAPI 3.0 or Postman v2.1 JSON."},
        {"stopped before the parse", pets, Stop::beforeTheParse, std::nullopt},
        {"stopped before it lands", pets, Stop::beforeItLands, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vm().setToastMessage(std::nullopt);
        const auto before = vm().collections();
        const std::size_t saves = workspaceSaves().size();
        std::vector<std::optional<std::string>> toastsAtEnd;
        tarn::BackgroundTask task = vm().importOpenAPIOrPostman(
            c.document, [&] { toastsAtEnd.push_back(vm().toastMessage()); });
        EXPECT_EQ(vm().collections(), before) << "nothing is parsed on the main thread";
        if (c.stop == Stop::beforeTheParse)
            task.requestStop();
        background->runAll();
        if (c.stop == Stop::beforeItLands)
            task.requestStop();
        settle();
        EXPECT_EQ(vm().toastMessage(), c.toast);
        if (c.stop != Stop::never) {
            EXPECT_EQ(vm().collections(), before);
            EXPECT_EQ(workspaceSaves().size(), saves);
            EXPECT_TRUE(toastsAtEnd.empty());
            continue;
        }
        EXPECT_EQ(toastsAtEnd, std::vector<std::optional<std::string>>{c.toast});
        EXPECT_EQ(vm().collections().size(), before.size() + (c.toast == cases[0].toast ? 1 : 0));
    }
}

TEST_F(ImportsTest, ADocumentNestedTooDeeplyIsRefusedForThatReason) {
    const std::string deep = R"({"openapi":"3.0.0","paths":{"/a":{"get":{"x":)" +
                             std::string(10'000, '[') + std::string(10'000, ']') + "}}}}";
    const auto before = vm().collections();
    vm().importOpenAPIOrPostman(deep);
    settle();
    EXPECT_EQ(vm().collections(), before);
    EXPECT_EQ(vm().toastMessage(),
              "The document is nested too deeply to import (more than 256 levels).");
    EXPECT_TRUE(vm().toastIsError());
    vm().setLanguage(tarn::TarnLanguage::tr);
    vm().importOpenAPIOrPostman(deep);
    settle();
    EXPECT_EQ(vm().toastMessage(),
              "Belge içe aktarılamayacak kadar derin iç içe geçmiş (256 düzeyden fazla).");
}

TEST_F(ImportsTest, DotEnvUpdatesLiveRowsNeverClearsSecretsAndAppendsNewOnes) {
    const auto hostID = rows()[0].id;
    const auto count =
        vm().importDotEnv("HOST=a\nHOST=b\nPLAIN=y\nAPI_TOKEN=t2\nNEW=n\n", "clipboard");
    // The parser folds a repeated key into one entry, the later value winning.
    EXPECT_EQ(count, (QuillerViewModel::DotEnvImportCount{4, 1}));
    ASSERT_EQ(rows().size(), 4u);
    EXPECT_EQ(rows()[0].id, hostID);
    EXPECT_EQ(rows()[0].value, "b");
    EXPECT_TRUE(rows()[1].isSecret); // kept although the entry is not flagged
    EXPECT_TRUE(rows()[2].isSecret); // turned secret by a flagged entry
    EXPECT_EQ(rows()[2].value, "t2");
    EXPECT_EQ(rows()[3].key, "NEW");
    EXPECT_FALSE(rows()[3].isSecret);
    EXPECT_EQ(workspaceSaves().size(), 1u);
    EXPECT_EQ(vm().toastMessage(), "Imported 4 variables (1 system keyring secret).");
    const auto log = logEntries();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].category, "dotenv");
    EXPECT_EQ(log[0].message, "Imported 4 .env variables from clipboard into 'Local & Sandbox' "
                              "(1 routed to the system keyring)");
}

// The message counts as the language does: English names one variable and
// one secret in the singular, Turkish keeps the singular after any number.
TEST_F(ImportsTest, DotEnvImportMessageCountsInEachLanguage) {
    const struct Case {
        const char* text;
        tarn::TarnLanguage language;
        const char* toast;
        const char* logged;
    } cases[] = {
        {"API_TOKEN=abc123", tarn::TarnLanguage::en,
         "Imported 1 variable (1 system keyring secret).", "Imported 1 .env variable from"},
        {"HOST=localhost\nPORT=8080", tarn::TarnLanguage::en,
         "Imported 2 variables (0 system keyring secrets).", "Imported 2 .env variables from"},
        {"PASSWORD=hunter2\nAPI_KEY=abc\nHOST=db", tarn::TarnLanguage::en,
         "Imported 3 variables (2 system keyring secrets).", "Imported 3 .env variables from"},
        {"API_TOKEN=abc123", tarn::TarnLanguage::tr,
         "1 değişken aktarıldı (1 sistem anahtarlığı gizli anahtarı).",
         "Imported 1 .env variable from"},
        {"HOST=localhost\nPORT=8080", tarn::TarnLanguage::tr,
         "2 değişken aktarıldı (0 sistem anahtarlığı gizli anahtarı).",
         "Imported 2 .env variables from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        vm().setLanguage(c.language);
        vm().importDotEnv(c.text, "clipboard");
        EXPECT_EQ(vm().toastMessage(), c.toast);
        const auto log = logEntries();
        ASSERT_FALSE(log.empty());
        EXPECT_TRUE(log.front().message.starts_with(c.logged)) << log.front().message;
    }
}

TEST_F(ImportsTest, DotEnvTargetsTheActiveEnvironmentElseTheFirst) {
    vm().setActiveEnvironmentID(vm().environments()[1].id);
    vm().importDotEnv("A=1", "clipboard");
    EXPECT_EQ(rows(1).size(), 1u);

    vm().setActiveEnvironmentID(tarn::UUID::random());
    vm().importDotEnv("B=2", "clipboard");
    EXPECT_EQ(rows(0).size(), 4u);
    EXPECT_EQ(rows(0).back().key, "B");
}

TEST_F(ImportsTest, DotEnvWithoutEntriesOrEnvironmentsChangesNothing) {
    EXPECT_EQ(vm().importDotEnv("# only a comment\n", "clipboard"),
              QuillerViewModel::DotEnvImportCount{});
    EXPECT_EQ(vm().toastMessage(), "No valid KEY=VALUE variables found in .env input.");
    EXPECT_TRUE(workspaceSaves().empty());

    vm().setToastMessage(std::nullopt);
    vm().setEnvironments({});
    EXPECT_EQ(vm().importDotEnv("A=1", "clipboard"), QuillerViewModel::DotEnvImportCount{});
    EXPECT_FALSE(vm().toastMessage());
    EXPECT_TRUE(workspaceSaves().empty());
}

TEST_F(ImportsTest, ClipboardImportNeedsMoreThanBlanks) {
    clipboard->contents = " \n\t\n";
    vm().importDotEnvFromClipboard();
    EXPECT_EQ(vm().toastMessage(), "Clipboard is empty.");
    EXPECT_TRUE(vm().toastIsError());

    vm().setLanguage(tarn::TarnLanguage::tr);
    clipboard->contents = std::nullopt;
    vm().importDotEnvFromClipboard();
    EXPECT_EQ(vm().toastMessage(), "Pano boş.");

    clipboard->contents = "\n\nNEW=1\n\n";
    vm().importDotEnvFromClipboard();
    EXPECT_EQ(rows().back().key, "NEW");
    EXPECT_EQ(vm().toastMessage(), "1 değişken aktarıldı (0 sistem anahtarlığı gizli anahtarı).");
}

TEST_F(ImportsTest, FileImportReadsTheChosenFileAndRefusesWhatIsNotADotEnvFile) {
    const auto file = folder.path() / "prod.env";
    std::ofstream(file) << "NEW=1\n";
    vm().importDotEnvFromFile();
    ASSERT_EQ(filePanels->opens.size(), 1u);
    EXPECT_EQ(filePanels->opens[0].options.title, "Import .env File");
    filePanels->answerOpen(file);
    EXPECT_EQ(rows().back().key, "NEW");
    EXPECT_NE(logEntries()[0].message.find("from file:prod.env into"), std::string::npos);

    const auto big = folder.path() / "big.env";
    std::ofstream(big) << std::string(8 * 1024 * 1024 + 1, 'A');
    for (const std::filesystem::path& refused :
         {folder.path(), big, folder.path() / "missing.env"}) {
        SCOPED_TRACE(refused.string());
        vm().setToastMessage(std::nullopt);
        const auto saves = workspaceSaves().size();
        vm().importDotEnvFromFile();
        filePanels->answerOpen(refused);
        EXPECT_TRUE(vm().toastIsError());
        EXPECT_TRUE(vm().toastMessage());
        EXPECT_EQ(workspaceSaves().size(), saves);
        EXPECT_EQ(logEntries()[0].level, tarn::TarnLogLevel::error);
        EXPECT_EQ(logEntries()[0].message.rfind("Failed reading .env file: ", 0), 0u);
    }

    const auto saves = workspaceSaves().size();
    vm().importDotEnvFromFile();
    filePanels->answerOpen(std::nullopt);
    EXPECT_EQ(workspaceSaves().size(), saves);
}

TEST_F(ImportsTest, ClipboardExportHasNoTrailingNewlineAndMasksOnRequest) {
    vm().exportDotEnvToClipboard(SecretMasking::masked);
    ASSERT_TRUE(clipboard->contents);
    EXPECT_EQ(*clipboard->contents, "HOST=h\nPLAIN=***REDACTED***\nAPI_TOKEN=t1");
    EXPECT_EQ(vm().toastMessage(), "Copied masked .env (Git-safe).");
    EXPECT_EQ(logEntries()[0].message,
              "Exported 3 .env variables from 'Local & Sandbox' to clipboard (masked)");

    vm().exportDotEnvToClipboard(SecretMasking::unmasked);
    EXPECT_EQ(*clipboard->contents, "HOST=h\nPLAIN=x\nAPI_TOKEN=t1");
    EXPECT_EQ(vm().toastMessage(), "Copied full .env to clipboard.");
}

TEST_F(ImportsTest, NothingToExportStopsBeforeAnyPanel) {
    vm().setEnvironments({makeEnvironment("Off", {KeyValueRow{.key = "A", .isEnabled = false}})});
    for (const SecretMasking masking : {SecretMasking::masked, SecretMasking::unmasked}) {
        vm().exportDotEnvToClipboard(masking);
        EXPECT_EQ(vm().toastMessage(), "No enabled environment variables to export.");
        vm().exportDotEnvToFile(masking);
    }
    EXPECT_EQ(clipboard->writes, 0);
    EXPECT_TRUE(filePanels->saves.empty());

    vm().setEnvironments({});
    vm().setToastMessage(std::nullopt);
    vm().exportDotEnvToClipboard(SecretMasking::unmasked);
    vm().exportDotEnvToFile(SecretMasking::unmasked);
    EXPECT_FALSE(vm().toastMessage());
}

TEST_F(ImportsTest, FileExportProposesTheSlugAndWritesAnOwnerOnlyFile) {
    struct Case {
        std::string name;
        SecretMasking masking;
        std::string proposed;
    };
    const Case cases[] = {{"Local & Sandbox", SecretMasking::unmasked, "local-sandbox.env"},
                          {"Local & Sandbox", SecretMasking::masked, "local-sandbox.env.example"},
                          {"--Prod 2--", SecretMasking::unmasked, "prod-2.env"},
                          {"&&&", SecretMasking::unmasked, "quiller.env"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vm().setEnvironments({makeEnvironment(c.name, {KeyValueRow{.key = "A", .value = "1"}})});
        vm().exportDotEnvToFile(c.masking);
        ASSERT_FALSE(filePanels->saves.empty());
        EXPECT_EQ(filePanels->saves.back().options.proposedFileName, c.proposed);
        EXPECT_EQ(filePanels->saves.back().options.title, "Export .env File");
        filePanels->answerSave(std::nullopt);
    }

    vm().exportDotEnvToFile(SecretMasking::unmasked);
    const auto file = folder.path() / "out.env";
    filePanels->answerSave(file);
    EXPECT_EQ(readAll(file), "A=1\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(vm().toastMessage(), "Saved out.env.");
    EXPECT_EQ(logEntries()[0].message,
              "Exported 1 .env variables from '&&&' to file 'out.env' (unmasked)");
}

TEST_F(ImportsTest, FileExportFailureIsReported) {
    vm().exportDotEnvToFile(SecretMasking::unmasked);
    filePanels->answerSave(folder.path()); // a folder cannot be replaced by a file
    EXPECT_TRUE(vm().toastIsError());
    EXPECT_EQ(logEntries()[0].level, tarn::TarnLogLevel::error);
    EXPECT_EQ(logEntries()[0].message.rfind("Failed exporting .env file: ", 0), 0u);
}

TEST_F(ImportsTest, CopyTextLabelsTheToast) {
    vm().copyText("abc", "response body");
    EXPECT_EQ(clipboard->contents, "abc");
    EXPECT_EQ(vm().toastMessage(), "Copied response body.");
    vm().setLanguage(tarn::TarnLanguage::tr);
    vm().copyText("abc", "response body");
    EXPECT_EQ(vm().toastMessage(), "response body kopyalandı.");
}

TEST_F(ImportsTest, SnippetFollowsTheActiveRequest) {
    EXPECT_NE(vm().generatedCodeSnippet().find(first.url), std::string::npos);
    vm().setCollections({makeCollection("Empty", {})});
    EXPECT_EQ(vm().generatedCodeSnippet(), "");
}

TEST_F(ImportsTest, JsonPathNeedsAResponseAndANonBlankQuery) {
    EXPECT_FALSE(vm().jsonPathResult());
    vm().setLatestResponse(makeSnapshot("First", 200, R"({"a":{"b":7}})"));
    vm().setJsonPathQuery(" \t ");
    EXPECT_FALSE(vm().jsonPathResult());
    vm().setJsonPathQuery("$.a.b");
    EXPECT_EQ(vm().jsonPathResult(),
              JSONInspectorEngine::extractJSONPath("$.a.b", R"({"a":{"b":7}})"));
    EXPECT_TRUE(vm().jsonPathResult());
    vm().setJsonPathQuery("\n");
    EXPECT_EQ(vm().jsonPathResult(),
              JSONInspectorEngine::extractJSONPath("\n", R"({"a":{"b":7}})"));
}

TEST_F(ImportsTest, KeptJsonPathResultAndDiffFollowEveryNewResponseAndQuery) {
    const auto response = [](std::string body) {
        HTTPResponseSnapshot snapshot = makeSnapshot("First", 200, body);
        snapshot.prettyBodyText = JSONInspectorEngine::prettyPrint(body);
        return snapshot;
    };
    // Observers read the derived values while being told about the change.
    std::optional<std::string> seenResult;
    std::vector<DiffLineItem> seenDiff;
    const ScopedObserver observer(vm(), [&](const QuillerViewModel::Change& change) {
        if (change.field == QuillerViewModel::Field::latestResponse) {
            seenResult = vm().jsonPathResult();
            seenDiff = vm().responseDiff();
        }
    });

    vm().setJsonPathQuery("$.a");
    vm().setLatestResponse(response(R"({"a":1})"));
    EXPECT_EQ(seenResult, "1");
    EXPECT_TRUE(vm().responseDiff().empty()) << "no previous response yet";
    EXPECT_EQ(vm().jsonPathResult(), "1");

    vm().setPreviousResponse(vm().latestResponse());
    vm().setLatestResponse(response(R"({"a":2})"));
    EXPECT_EQ(seenResult, "2");
    EXPECT_EQ(seenDiff, JSONInspectorEngine::diffLines(vm().previousResponse()->prettyBodyText,
                                                       vm().latestResponse()->prettyBodyText));
    EXPECT_FALSE(seenDiff.empty());
    // Asked again, the same rows come back without being made again.
    const auto* kept = &vm().responseDiff();
    EXPECT_EQ(&vm().responseDiff(), kept);

    vm().setJsonPathQuery("$.b");
    EXPECT_FALSE(vm().jsonPathResult()) << "the body has no b";
    vm().setPreviousResponse(std::nullopt);
    EXPECT_TRUE(vm().responseDiff().empty());
    vm().setLatestResponse(std::nullopt);
    EXPECT_FALSE(vm().jsonPathResult());
}

TEST_F(ImportsTest, ALargeBodysPathIsReadInTheBackgroundOneReadAtATime) {
    using Field = QuillerViewModel::Field;
    // A body just over the size read in the background.
    const std::string padding(QuillerViewModel::readInBackgroundFrom, 'x');
    const auto body = [&](int a) {
        return R"({"a":)" + std::to_string(a) + R"(,"pad":")" + padding + R"("})";
    };
    std::vector<bool> pendingSeen;
    const ScopedObserver observer(vm(), [&](const QuillerViewModel::Change& change) {
        if (change.field == Field::jsonPathQuery || change.field == Field::latestResponse)
            pendingSeen.push_back(vm().jsonPathResultIsPending());
    });
    vm().setLatestResponse(makeSnapshot("Large", 200, body(1)));
    notifications.clear();
    const std::size_t before = background->size();

    // Typing the path: one read starts; the letters after it wait for it.
    for (const char* typed : {"$", "$.", "$.a"})
        vm().setJsonPathQuery(typed);
    EXPECT_EQ(pendingSeen, (std::vector<bool>{false, true, true, true}))
        << "observers already see the read under way";
    ASSERT_EQ(background->size(), before + 1);
    background->run(before);
    main->runUntilIdle();
    EXPECT_EQ(notificationCount(Field::jsonPathResult), 0u) << "the result of \"$\" is dropped";
    ASSERT_EQ(background->size(), before + 2) << "the latest query is read next";
    background->run(before + 1);
    main->runUntilIdle();
    EXPECT_FALSE(vm().jsonPathResultIsPending());
    EXPECT_EQ(notificationCount(Field::jsonPathResult), 1u);
    EXPECT_EQ(vm().jsonPathResult(), "1");

    // A new response while a read runs: its own body is read after it.
    vm().setJsonPathQuery("$.pad");
    vm().setLatestResponse(makeSnapshot("Large", 200, body(2)));
    vm().setJsonPathQuery("$.a");
    settle();
    EXPECT_EQ(vm().jsonPathResult(), "2");
    EXPECT_EQ(notificationCount(Field::jsonPathResult), 2u);

    // A query cleared while its read runs: nothing lands, nothing is pending.
    vm().setJsonPathQuery("$.pad");
    vm().setJsonPathQuery("");
    EXPECT_FALSE(vm().jsonPathResultIsPending());
    settle();
    EXPECT_EQ(notificationCount(Field::jsonPathResult), 2u);
    EXPECT_FALSE(vm().jsonPathResult());

    // Asked for while pending, a large body's path is never read on the
    // main thread: it is absent until its read lands.
    vm().setJsonPathQuery("$.a");
    EXPECT_TRUE(vm().jsonPathResultIsPending());
    EXPECT_FALSE(vm().jsonPathResult());
    settle();
    EXPECT_EQ(vm().jsonPathResult(), "2");
}

// Copy takes what the pretty tab shows. For a large body whose path is still
// being read, the copy waits for the read instead of reading the body on the
// main thread, and takes the newest query's value.
TEST_F(ImportsTest, CopyingALargeBodysPathWaitsForItsBackgroundRead) {
    const std::string padding(QuillerViewModel::readInBackgroundFrom, 'x');
    const std::string body = R"({"a":7,"b":[1,2],"pad":")" + padding + R"("})";
    vm().setLatestResponse(makeSnapshot("Large", 200, body));
    const std::string pretty = vm().latestResponse()->prettyBodyText.str();

    struct Case {
        std::vector<std::string> typed; // queries typed before Copy
        std::vector<std::string> after; // queries typed after Copy, before the read lands
        std::string copied;
    };
    const std::vector<Case> cases = {
        {{"$.a"}, {}, "7"},          {{"$.b"}, {}, "[\n  1,\n  2\n]"},
        {{"$.nothing"}, {}, pretty}, {{"$.a"}, {"$.b"}, "[\n  1,\n  2\n]"},
        {{"$.a"}, {""}, pretty},
    };
    for (const Case& c : cases) {
        vm().setJsonPathQuery("");
        settle();
        const int writes = clipboard->writes;
        for (const std::string& query : c.typed)
            vm().setJsonPathQuery(query);
        ASSERT_TRUE(vm().jsonPathResultIsPending()) << c.copied.substr(0, 20);
        vm().copyResponseBody();
        EXPECT_EQ(clipboard->writes, writes) << "nothing is copied before the read lands";
        for (const std::string& query : c.after)
            vm().setJsonPathQuery(query);
        settle();
        EXPECT_EQ(clipboard->writes, writes + 1) << c.copied.substr(0, 20);
        EXPECT_TRUE(clipboard->contents == c.copied) << c.copied.substr(0, 20);
    }
    // With no read under way the copy is made at once.
    vm().setJsonPathQuery("$.a");
    settle();
    vm().copyResponseBody();
    EXPECT_EQ(clipboard->contents, "7");
}

TEST_F(ImportsTest, TwoLargeBodiesAreComparedInTheBackgroundOnceAsked) {
    using Field = QuillerViewModel::Field;
    const auto response = [](char fill, const std::string& last) {
        HTTPResponseSnapshot snapshot = makeSnapshot("Large", 200, "{}");
        std::string pretty;
        for (int line = 0; line < 45'000; ++line)
            pretty += std::string(12, fill) + "\n";
        snapshot.prettyBodyText = pretty + last;
        return snapshot;
    };
    vm().setPreviousResponse(response('a', "first"));
    vm().setLatestResponse(response('a', "second"));
    notifications.clear();
    const std::size_t before = background->size();

    EXPECT_TRUE(vm().readResponseDiffInBackground());
    EXPECT_TRUE(vm().readResponseDiffInBackground()) << "asked again, the same read";
    ASSERT_EQ(background->size(), before + 1);
    EXPECT_TRUE(vm().responseDiffIsPending());

    // A newer response while it runs: its pair is compared after it.
    vm().setLatestResponse(response('a', "third"));
    EXPECT_FALSE(vm().responseDiffIsPending());
    EXPECT_TRUE(vm().readResponseDiffInBackground());
    background->run(before);
    main->runUntilIdle();
    EXPECT_EQ(notificationCount(Field::responseDiff), 0u);
    ASSERT_EQ(background->size(), before + 2);
    background->run(before + 1);
    main->runUntilIdle();
    EXPECT_EQ(notificationCount(Field::responseDiff), 1u);
    EXPECT_FALSE(vm().responseDiffIsPending());
    EXPECT_FALSE(vm().readResponseDiffInBackground()) << "kept";
    EXPECT_EQ(vm().responseDiff(),
              JSONInspectorEngine::diffLines(vm().previousResponse()->prettyBodyText,
                                             vm().latestResponse()->prettyBodyText));
    EXPECT_EQ(vm().responseDiffListing(), JSONInspectorEngine::diffListing(vm().responseDiff()))
        << "read with the rows";
    EXPECT_TRUE(std::ranges::any_of(vm().responseDiff(), [](const DiffLineItem& row) {
        return row.kind == DiffLineItem::Kind::added && row.text == "third";
    }));

    // A pair gone while its read runs: nothing lands.
    vm().setLatestResponse(response('b', "fourth"));
    EXPECT_TRUE(vm().readResponseDiffInBackground());
    vm().setPreviousResponse(std::nullopt);
    settle();
    EXPECT_EQ(notificationCount(Field::responseDiff), 1u);
    EXPECT_TRUE(vm().responseDiff().empty());

    // Small bodies are compared where asked.
    vm().setPreviousResponse(makeSnapshot("Small", 200, "{}"));
    EXPECT_FALSE(vm().readResponseDiffInBackground());
}

TEST_F(ImportsTest, OpeningAnAddressGoesThroughThePortAndSaysWhenNothingOpensIt) {
    vm().openURL("https://example.test/feedback");
    EXPECT_EQ(urlOpener->opened, std::vector<std::string>{"https://example.test/feedback"});
    EXPECT_FALSE(vm().toastMessage());

    urlOpener->refuses = true;
    vm().openURL("nowhere:x");
    EXPECT_EQ(vm().toastMessage(), "Could not open nowhere:x.");
    EXPECT_TRUE(vm().toastIsError());
}

// The keyring holds no value for `token`: a copied command keeps its template
// where it was written, in the URL and its query too, as the toast says,
// rather than the braces' escapes that composing the URL would write.
TEST_F(ViewModelTest, CopyCurlKeepsTheTemplateOfAnUnknownSecretAsWritten) {
    const APIEnvironmentProfile team =
        makeEnvironment("Team", {KeyValueRow{.key = "host", .value = "api.test"},
                                 KeyValueRow{.key = "token", .value = "", .isSecret = true}});
    APIRequestSpec items = makeRequest("Items", "https://{{host}}/items/{{token}}");
    items.queryParams = {KeyValueRow{.key = "t", .value = "{{token}}"}};
    workspaceStore->payload.collections = {makeCollection("C", {items})};
    workspaceStore->payload.environments = {team};
    workspaceStore->payload.activeEnvironmentID = team.id;
    workspaceStore->storedSecrets = std::vector<StoredSecret>{};
    makeViewModel();
    settle();

    vm().copyCodeSnippet();
    ASSERT_TRUE(clipboard->contents);
    EXPECT_TRUE(clipboard->contents->starts_with(
        "curl -g --compressed -X GET 'https://api.test/items/{{token}}?t={{token}}'"))
        << *clipboard->contents;
    EXPECT_EQ(vm().toastMessage(), "Copied cURL. {{token}} is kept: the value of the secret "
                                   "variable \"token\" is unknown (the value is not in the "
                                   "system keyring).");
}

} // namespace
} // namespace quiller::testing
