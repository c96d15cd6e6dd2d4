// Collections and API descriptions as converters and people write them,
// imported and sent to a loopback server: each request arrives as the
// collection runner, or the document, describes it.

#include "QuillerCore/Engine/SpecImporterEngine.h"
#include "QuillerCore/Services/HTTPAndSSEClientService.h"
#include "support/LoopbackHTTPServer.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace quiller {
namespace {

using tarn::testing::LoopbackHTTPServer;
using tarn::testing::ScriptedReply;
using tarn::testing::ServedRequest;

// Method, target and body as the server read them, one line per request.
std::vector<std::string> sentLines(const APIRequestCollection& collection,
                                   const VariableMap& variables, LoopbackHTTPServer& server) {
    std::vector<std::string> lines;
    for (const APIRequestSpec& request : collection.requests) {
        const std::size_t before = server.requests().size();
        const HTTPResponseSnapshot snapshot =
            HTTPAndSSEClientService::execute(request, variables, ExecutionLogging::silent, {});
        EXPECT_EQ(snapshot.statusCode, 200) << request.url;
        const std::vector<ServedRequest> served = server.requests();
        if (served.size() != before + 1) {
            lines.push_back("nothing for " + request.url);
            continue;
        }
        const ServedRequest& last = served.back();
        std::string line = last.method + " " + last.target;
        if (!last.body.empty())
            line += " " + last.body;
        lines.push_back(line);
    }
    return lines;
}

class ImportedCollections : public ::testing::Test {
protected:
    ImportedCollections() {
        m_server.setFallback([](const ServedRequest&) { return ScriptedReply::status(200); });
    }

    // The text with every "HOST" replaced by the server's host and port.
    std::string withServer(std::string text) const {
        const std::string host = "127.0.0.1:" + std::to_string(m_server.port());
        for (std::size_t at = text.find("HOST"); at != std::string::npos;
             at = text.find("HOST", at + host.size()))
            text.replace(at, 4, host);
        return text;
    }

    LoopbackHTTPServer m_server;
    const VariableMap m_variables{{"baseUrl", m_server.url("")}, {"petId", "7"}};
};

TEST_F(ImportedCollections, PostmanRequestsArriveAsTheRunnerSendsThem) {
    // Written by hand, and as converters write them: URLs without a scheme,
    // with blanks and brackets, as objects with or without "raw".
    const std::string collection = withServer(R"({
      "info": {"name": "Shop", "schema": "https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},
      "item": [
        {"name": "Search", "request": {"method": "GET", "url": "HOST/search?q=hello world&tags[]=a b"}},
        {"name": "Notes", "item": [
          {"name": "Create note", "request": {"method": "POST",
            "header": [{"key": "Content-Type", "value": "application/json"}],
            "body": {"mode": "raw", "raw": "{\"text\": \"caf\u00e9 50%\"}"},
            "url": {"raw": "{{baseUrl}}/notes", "host": ["{{baseUrl}}"], "path": ["notes"]}}}
        ]},
        {"name": "Pet", "request": {"method": "GET",
          "url": {"raw": "{{baseUrl}}/pets/{{petId}}?fields=name,tag", "host": ["{{baseUrl}}"],
                  "path": ["pets", "{{petId}}"], "query": [{"key": "fields", "value": "name,tag"}]}}},
        {"name": "Parts", "request": {"method": "DELETE",
          "url": {"protocol": "http", "host": ["127", "0", "0", "1"], "port": "PORT",
                  "path": ["v1", "items", "9"],
                  "query": [{"key": "soft", "value": "1"}, {"key": "off", "value": "x", "disabled": true}]}}}
      ]})");
    std::string withPort = collection;
    withPort.replace(withPort.find("PORT"), 4, std::to_string(m_server.port()));
    const std::optional<APIRequestCollection> imported =
        SpecImporterEngine::importCollection(withPort);
    ASSERT_TRUE(imported);
    EXPECT_EQ(sentLines(*imported, m_variables, m_server),
              (std::vector<std::string>{
                  "GET /search?q=hello%20world&tags%5B%5D=a%20b",
                  "POST /notes {\"text\": \"caf\u00e9 50%\"}",
                  "GET /pets/7?fields=name,tag",
                  "DELETE /v1/items/9?soft=1",
              }));
}

TEST_F(ImportedCollections, OpenAPIRequestsGoToTheirMostSpecificServer) {
    const std::string document = withServer(R"({
      "openapi": "3.0.3", "info": {"title": "Petstore"},
      "servers": [{"url": "/api/v3"}],
      "paths": {
        "/pet/{petId}": {"get": {"operationId": "getPetById"}},
        "/store/inventory": {
          "servers": [{"url": "http://HOST/store-api/"}],
          "get": {"summary": "Inventory"},
          "delete": {"servers": [{"url": "http://{host}/ops", "variables": {"host": {"default": "HOST"}}}]}
        }
      }})");
    const std::optional<APIRequestCollection> imported =
        SpecImporterEngine::importCollection(document);
    ASSERT_TRUE(imported);
    EXPECT_EQ(sentLines(*imported, m_variables, m_server), (std::vector<std::string>{
                                                               "GET /api/v3/pet/7",
                                                               "GET /store-api/store/inventory",
                                                               "DELETE /ops/store/inventory",
                                                           }));
}

} // namespace
} // namespace quiller
