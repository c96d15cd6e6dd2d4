#include "QuillerCore/Engine/MCPProtocolCodec.h"
#include "QuillerCore/Services/MCPInspectorService.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "TarnKit/System/TarnProcessError.h"
#include "support/Eventually.h"
#include "support/ProcessInspection.h"
#include "support/ShellCommand.h"
#include "support/TemporaryFolder.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using quiller::MCPInspectionResult;
using quiller::MCPToolDescriptor;
using quiller::MCPInspectorService::inspectStdioServer;
using tarn::testing::eventuallyGone;
using tarn::testing::groupEventuallyEmpty;
using tarn::testing::livingMembers;
using tarn::testing::numbersIn;
using tarn::testing::reaped;
using tarn::testing::TemporaryFolder;
namespace fs = std::filesystem;
namespace codec = quiller::MCPProtocolCodec;
using Clock = std::chrono::steady_clock;

// Fake MCP servers: shell scripts written into a temporary folder, started
// through a command line that quotes their path.
class FakeServers {
public:
    // A folder name with a blank, so that the quoting is exercised too.
    FakeServers() { fs::create_directory(m_folder.path() / "mcp servers"); }

    fs::path folder() const { return m_folder.path() / "mcp servers"; }

    fs::path write(const std::string& name, const std::string& body) const {
        fs::path path = folder() / name;
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }

    // The command line that starts `name` with `arguments` (already quoted).
    std::string command(const std::string& name, const std::string& arguments = "") const {
        std::string line = "'" + (folder() / name).string() + "'";
        if (!arguments.empty())
            line += " " + arguments;
        return line;
    }

private:
    TemporaryFolder m_folder;
};

std::string readFile(const fs::path& path) {
    std::ifstream file(path);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// Reads the initialize request and answers it.
const std::string kAnswerInitialize =
    "read l; echo '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}'\n";

// A last reply that lists no tools: printed after a script's own output, it
// lets the script end without the call failing.
const std::string kDone = R"({"id":2,"result":{"tools":[]}})";
const std::string kEchoDone = "; echo '" + kDone + "'";

const std::string kToolsReply =
    R"({"jsonrpc":"2.0","id":2,"result":{"tools":[{"name":"echo","description":"Echoes",)"
    R"("inputSchema":{"type":"object"}},{"name":"add"}]}})";

// The texts below read in English: the interface language is pinned, also in
// the run under a Turkish locale, which would otherwise choose Turkish.
class MCPInspectorService : public ::testing::Test {
protected:
    void SetUp() override { tarn::language::setCurrent(tarn::TarnLanguage::en); }
    void TearDown() override { tarn::language::setFollowSystem(); }
};

TEST_F(MCPInspectorService, BlankCommandLinesAreRefusedBeforeAnythingStarts) {
    for (const char* line : {"", "   ", " \t\n ", "''", "\"\" ''", "\\\n"}) {
        SCOPED_TRACE(line);
        try {
            inspectStdioServer(line, std::nullopt, "{}");
            ADD_FAILURE() << "no error";
        } catch (const tarn::PlatformError& error) {
            EXPECT_EQ(error.domain(), "Quiller");
            EXPECT_EQ(error.code(), 2001);
            EXPECT_EQ(error.description(), "Empty MCP server command.");
        }
    }
}

// A server that speaks the protocol in order, answering after the delays it
// is given. It logs every line it receives, every reply it sends and the end
// of its input (which it may not reach: it is asked to end right after the
// last reply); a reply sent while more input was already waiting is marked
// "early", which proves that the client did not wait for the previous reply.
const char* const kOrderlyServer = R"PY(
import json, os, select, sys, time
options = dict(zip(sys.argv[1::2], sys.argv[2::2]))
log = open(options["--log"], "a", encoding="utf-8")
def note(text):
    log.write(text + "\n")
    log.flush()
def reply(message_id, result, delay):
    time.sleep(delay)
    waiting = bool(pending) or bool(select.select([0], [], [], 0)[0])
    # Noted before it goes: the client ends the server as soon as the last
    # reply arrives, which may be before a note written after it.
    note("send %d%s" % (message_id, " early" if waiting else ""))
    sys.stdout.write(json.dumps({"jsonrpc": "2.0", "id": message_id, "result": result}) + "\n")
    sys.stdout.flush()
sys.stderr.write("starting\n")
sys.stderr.flush()
pending = b""
while True:
    while b"\n" not in pending:
        chunk = os.read(0, 65536)
        if not chunk:
            note("end of input")
            sys.exit(0)
        pending += chunk
    line, pending = pending.split(b"\n", 1)
    note("recv " + line.decode("utf-8"))
    message = json.loads(line)
    method = message.get("method")
    if options.get("--silent-after", "none") == method:
        while os.read(0, 65536):
            pass
        note("end of input")
        time.sleep(100)
    if method == "initialize":
        reply(1, {"protocolVersion": "2024-11-05", "capabilities": {"tools": {}},
                  "serverInfo": {"name": "orderly", "version": "1"}},
              float(options.get("--initialize-delay", "0")))
    elif method == "tools/list":
        reply(2, {"tools": [{"name": "slow", "description": "Takes its time"}]}, 0)
    elif method == "tools/call":
        text = "called %s with %s" % (message["params"]["name"],
                                      json.dumps(message["params"]["arguments"]))
        reply(3, {"content": [{"type": "text", "text": text}]},
              float(options.get("--call-delay", "0")))
)PY";

// The command line that runs the orderly server with `arguments`.
std::string orderlyCommand(const FakeServers& servers, const std::string& arguments) {
    const fs::path script = servers.folder() / "orderly.py";
    std::ofstream(script) << kOrderlyServer;
    return tarn::testing::pythonCommand() + " '" + script.string() + "' " + arguments;
}

TEST_F(MCPInspectorService, SpeaksInOrderAndWaitsForEachReply) {
    FakeServers servers;
    const fs::path log = servers.folder() / "log.txt";
    const std::string initialize =
        R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},)"
        R"("clientInfo":{"name":"Quiller","version":"1.0.0"},"protocolVersion":"2024-11-05"}})";
    ASSERT_EQ(codec::encodeInitialize(1), initialize);
    const std::string discovery = "recv " + initialize + "\nsend 1\nrecv " +
                                  codec::encodeInitializedNotification() + "\nrecv " +
                                  codec::encodeListTools(2) + "\nsend 2\n";

    struct Case {
        const char* label;
        std::string delays;
        std::optional<std::string> toolName;
        std::string arguments;
        std::string expectedLog;
        std::string expectedReply; // the last reply in the output
    };
    // An npx launch needs most of a second, and tools do real work: both
    // delays lie far beyond what a fixed wait would allow.
    const Case cases[] = {
        {"discovery after a slow start", "--initialize-delay 1.5", std::nullopt, "{}", discovery,
         R"("id": 2)"},
        {"a slow tool", "--call-delay 2", "slow", R"({"text":"hi \"there\""})",
         discovery + "recv " + codec::encodeCallTool(3, "slow", R"({"text":"hi \"there\""})") +
             "\nsend 3\n",
         R"(called slow with {\"text\": \"hi \\\"there\\\"\"})"},
        // An empty name is still a call; arguments that are not JSON become {}.
        {"an empty name", "", "", "not json",
         discovery + "recv " + codec::encodeCallTool(3, "", "{}") + "\nsend 3\n",
         "called  with {}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(log);
        const MCPInspectionResult result =
            inspectStdioServer(orderlyCommand(servers, "--log '" + log.string() + "' " + c.delays),
                               c.toolName, c.arguments);
        // The end of input may or may not be seen before the server is asked
        // to end.
        std::string received = readFile(log);
        if (received.ends_with("end of input\n"))
            received.resize(received.size() - 13);
        EXPECT_EQ(received, c.expectedLog);
        ASSERT_EQ(result.tools.size(), 1u);
        EXPECT_EQ(result.tools[0].name, "slow");
        EXPECT_NE(result.rawOutput.find(c.expectedReply), std::string::npos) << result.rawOutput;
        EXPECT_NE(result.rawOutput.find("\n--- stderr ---\nstarting"), std::string::npos);
    }
}

TEST_F(MCPInspectorService, AReplyThatNeverComesIsABoundedError) {
    FakeServers servers;
    const fs::path log = servers.folder() / "log.txt";
    // Long enough for the interpreter to start on a busy machine.
    const quiller::MCPInspectorService::ReplyWaits waits{.startup = 1500ms, .call = 1000ms};
    const struct {
        std::string silentAfter;
        std::string message;
    } cases[] = {
        {"initialize", R"(The MCP server did not answer "initialize" within 1.5 seconds.)"},
        {"tools/call", R"(The MCP server did not answer "tools/call" within 1 second.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.silentAfter);
        const auto start = Clock::now();
        try {
            inspectStdioServer(orderlyCommand(servers, "--log '" + log.string() +
                                                           "' --silent-after " + c.silentAfter),
                               std::string("slow"), "{}", {}, waits);
            ADD_FAILURE() << "no error";
        } catch (const tarn::PlatformError& error) {
            EXPECT_EQ(error.domain(), "Quiller");
            EXPECT_EQ(error.code(), 2002);
            // The message, then the output so far.
            EXPECT_EQ(error.description().substr(0, c.message.size() + 2), c.message + "\n\n");
            EXPECT_NE(error.description().find("--- stderr ---\nstarting"), std::string::npos)
                << error.description();
        }
        EXPECT_LT(Clock::now() - start, 4s);
    }
}

TEST_F(MCPInspectorService, ReturnsToolsAndEverythingPrinted) {
    FakeServers servers;
    servers.write("server",
                  "read line; echo 'server starting'\n"
                  "echo '" +
                      kToolsReply +
                      "'\n"
                      "echo 'log: listed tools'\n"
                      "echo '{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{\"content\":[]}}'\n"
                      "echo 'warning: demo mode' >&2");
    const MCPInspectionResult result =
        inspectStdioServer(servers.command("server"), std::string("echo"), "{}");
    const std::vector<MCPToolDescriptor> expectedTools = {
        {"echo", "Echoes", "{\n  \"type\" : \"object\"\n}"}, {"add", "", "{}"}};
    EXPECT_EQ(result.tools, expectedTools);
    EXPECT_EQ(result.rawOutput, "server starting\n" + kToolsReply +
                                    "\nlog: listed tools\n"
                                    "{\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{\"content\":[]}}\n"
                                    "\n--- stderr ---\nwarning: demo mode");
}

TEST_F(MCPInspectorService, OutputRules) {
    const std::string otherTools = R"({"id":2,"result":{"tools":[{"name":"other"}]}})";
    struct Case {
        const char* label;
        std::string script;
        std::optional<std::string> rawOutput; // nullopt: not checked
        std::vector<std::string> toolNames;
    };
    const std::vector<Case> cases = {
        {"white space only around the reply",
         "printf '  \\n\\t \\n'; printf ' \\n' >&2" + kEchoDone,
         kDone + "\n\n--- stderr ---",
         {}},
        {"standard error",
         "echo '  oops' >&2" + kEchoDone,
         kDone + "\n\n--- stderr ---\n  oops",
         {}},
        {"no standard error, no marker",
         "printf '\\n out \\n\\n'" + kEchoDone,
         "out \n\n" + kDone,
         {}},
        {"invalid UTF-8 output is repaired",
         "printf 'a\\377\\n'; echo e >&2" + kEchoDone,
         "a\uFFFD\n" + kDone + "\n\n--- stderr ---\ne",
         {}},
        {"invalid UTF-8 on standard error",
         "echo o; printf '\\300' >&2" + kEchoDone,
         "o\n" + kDone + "\n\n--- stderr ---\n\uFFFD",
         {}},
        {"last listing with tools wins",
         "echo '" + kToolsReply + "'; echo '" + otherTools +
             R"('; echo '{"id":2,"result":{"tools":[]}}'; )" +
             R"(echo '{"id":2,"error":{"code":-32601,"message":"no"}}')",
         std::nullopt,
         {"other"}},
        {"carriage returns and other line breaks split lines",
         "printf '%s\\r\\n%s\\342\\200\\250x\\n' '" + kToolsReply + "' '" + otherTools + "'",
         std::nullopt,
         {"other"}},
        {"two replies on one line list nothing",
         "echo '" + kToolsReply + " " + otherTools + "'" + kEchoDone,
         std::nullopt,
         {}},
        {"a child that closed its input early",
         "exec 0<&-; sleep 0.1; echo '" + otherTools + "'",
         otherTools,
         {"other"}},
    };
    FakeServers servers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        servers.write("server", c.script);
        const MCPInspectionResult result =
            inspectStdioServer(servers.command("server"), std::nullopt, "{}");
        if (c.rawOutput) {
            EXPECT_EQ(result.rawOutput, *c.rawOutput);
        }
        std::vector<std::string> names;
        for (const auto& tool : result.tools)
            names.push_back(tool.name);
        EXPECT_EQ(names, c.toolNames);
    }
}

// Answers "initialize" and "tools/list" as the protocol asks, then runs `then`.
std::string discoveryThen(const std::string& then) {
    return kAnswerInitialize + "read l; read l; echo '" + kToolsReply + "'\n" + then;
}

TEST_F(MCPInspectorService, AServerThatEndsBeforeItAnswersIsAnError) {
    std::string manyLines;
    for (int i = 1; i <= 30; ++i)
        manyLines += "echo 'line " + std::to_string(i) + "' >&2; ";
    std::string lastTen;
    for (int i = 21; i <= 30; ++i)
        lastTen += (i > 21 ? "\nline " : "line ") + std::to_string(i);
    const struct {
        const char* label;
        std::string script;
        std::optional<std::string> toolName;
        std::string description;
    } cases[] = {
        {"exits at once", "exit 0", std::nullopt,
         R"(The MCP server exited with status 0 before it answered "initialize".)"},
        {"says why on standard error", "echo 'starting' >&2; echo 'fatal: no API key' >&2; exit 3",
         std::nullopt,
         "The MCP server exited with status 3 before it answered \"initialize\".\n\n"
         "starting\nfatal: no API key"},
        {"only the last lines", manyLines + "exit 1", std::nullopt,
         "The MCP server exited with status 1 before it answered \"initialize\".\n\n" + lastTen},
        {"killed", "read l; kill -9 $$", std::nullopt,
         R"(The MCP server was ended by signal 9 before it answered "initialize".)"},
        {"in the middle of a call", discoveryThen("read l; echo 'tool crashed' >&2; exit 70"),
         std::string("echo"),
         "The MCP server exited with status 70 before it answered \"tools/call\".\n\n"
         "tool crashed"},
        {"closes its output and lives on", "exec >&- 2>&-; sleep 100", std::nullopt,
         R"(The MCP server closed its output before it answered "initialize".)"},
    };
    FakeServers servers;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        servers.write("server", c.script);
        try {
            inspectStdioServer(servers.command("server"), c.toolName, "{}");
            ADD_FAILURE() << "no error";
        } catch (const tarn::PlatformError& error) {
            EXPECT_EQ(error.domain(), "Quiller");
            EXPECT_EQ(error.code(), 2003);
            EXPECT_EQ(error.description(), c.description);
        }
    }
}

TEST_F(MCPInspectorService, RepliesHoldingInvalidUTF8AreRepairedAndUsed) {
    FakeServers servers;
    // A Latin-1 "é" inside the replies' strings.
    servers.write("latin1",
                  "read l; printf '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":"
                  "{\"serverInfo\":{\"name\":\"caf\\351\"}}}\\n'\n"
                  "read l; read l; printf '{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":"
                  "{\"tools\":[{\"name\":\"r\\351sum\\351\",\"description\":\"\\377\"}]}}\\n'\n"
                  "read l; printf '{\"id\":3,\"result\":{\"content\":\"\\351\"}}\\n'");
    const quiller::MCPInspectorService::ReplyWaits waits{
        .startup = 3000ms, .listing = 3000ms, .call = 3000ms};
    const MCPInspectionResult result =
        inspectStdioServer(servers.command("latin1"), std::string("x"), "{}", {}, waits);
    const std::vector<MCPToolDescriptor> expected = {{"r\uFFFDsum\uFFFD", "\uFFFD", "{}"}};
    EXPECT_EQ(result.tools, expected);
    EXPECT_NE(result.rawOutput.find("{\"id\":3,\"result\":{\"content\":\"\uFFFD\"}}"),
              std::string::npos)
        << result.rawOutput;
}

TEST_F(MCPInspectorService, TheServersOwnRequestsAreAnswered) {
    FakeServers servers;
    // Before it answers "initialize", the server pings and asks for something
    // this client does not offer, each time waiting for the answer.
    servers.write("asking", "read l\n"
                            "echo '{\"jsonrpc\":\"2.0\",\"id\":\"p-1\",\"method\":\"ping\"}'\n"
                            "read answer; echo \"$answer\" >&2\n"
                            "echo '{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"roots/list\"}'\n"
                            "read answer; echo \"$answer\" >&2\n"
                            "echo '{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}'\n"
                            "read l; read l; echo '" +
                                kToolsReply + "'");
    const quiller::MCPInspectorService::ReplyWaits waits{.startup = 3000ms, .listing = 3000ms};
    const MCPInspectionResult result =
        inspectStdioServer(servers.command("asking"), std::nullopt, "{}", {}, waits);
    EXPECT_EQ(result.tools.size(), 2u);
    const std::string standardError =
        result.rawOutput.substr(result.rawOutput.find("--- stderr ---\n") + 15);
    EXPECT_EQ(standardError,
              R"({"id":"p-1","jsonrpc":"2.0","result":{}})"
              "\n"
              R"({"error":{"code":-32601,"message":"Method not found"},"id":7,"jsonrpc":"2.0"})");
}

TEST_F(MCPInspectorService, WhatTheServerWritesAsItEndsIsKept) {
    FakeServers servers;
    // It notices the end of its input, takes a moment and says goodbye; asked
    // to end at once, it would never get there.
    servers.write("polite", discoveryThen("while read l; do :; done; sleep 0.2; "
                                          "echo 'goodbye' >&2"));
    const auto start = Clock::now();
    const MCPInspectionResult result =
        inspectStdioServer(servers.command("polite"), std::nullopt, "{}");
    EXPECT_TRUE(result.rawOutput.ends_with("\n--- stderr ---\ngoodbye")) << result.rawOutput;
    EXPECT_EQ(result.tools.size(), 2u);
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST_F(MCPInspectorService, QuotedArgumentWithBlanksArrivesWhole) {
    FakeServers servers;
    servers.write("args", R"(for a in "$@"; do printf '<%s>\n' "$a"; done)" + kEchoDone);
    const MCPInspectionResult result = inspectStdioServer(
        servers.command("args", R"('two words' "x  y" plain\ text last)"), std::nullopt, "{}");
    EXPECT_EQ(result.rawOutput, "<two words>\n<x  y>\n<plain text>\n<last>\n" + kDone);
}

TEST_F(MCPInspectorService, BareNameIsLookedUpThroughEnv) {
    FakeServers servers;
    servers.write("quiller-fake-mcp-server", R"(echo "found $1")" + kEchoDone);
    const char* oldPath = std::getenv("PATH");
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (servers.folder().string() + ":" + savedPath).c_str(), 1);
    const MCPInspectionResult found =
        inspectStdioServer("quiller-fake-mcp-server 'an argument'", std::nullopt, "{}");
    // env also takes NAME=value words, as a shell would.
    const MCPInspectionResult withVariable = inspectStdioServer(
        R"(QUILLER_GREETING=hello sh -c 'echo $QUILLER_GREETING; echo {\"id\":2,\"result\":{}}')",
        std::nullopt, "{}");
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(found.rawOutput, "found an argument\n" + kDone);
    EXPECT_EQ(withVariable.rawOutput, "hello\n{\"id\":2,\"result\":{}}");
}

TEST_F(MCPInspectorService, UnknownBareNameEndsWithEnvsMessage) {
    try {
        inspectStdioServer("quiller-no-such-mcp-server --stdio", std::nullopt, "{}");
        ADD_FAILURE() << "no error";
    } catch (const tarn::PlatformError& error) {
        EXPECT_EQ(error.code(), 2003);
        const std::string& description = error.description();
        EXPECT_EQ(description.rfind("The MCP server exited with status 127 before it answered "
                                    "\"initialize\".\n\n",
                                    0),
                  0u)
            << description;
        EXPECT_NE(description.find("quiller-no-such-mcp-server"), std::string::npos) << description;
    }
}

TEST_F(MCPInspectorService, MissingAbsolutePathIsALaunchError) {
    TemporaryFolder folder;
    const std::string missing = (folder.path() / "no-server").string();
    try {
        inspectStdioServer(missing + " --stdio", std::nullopt, "{}");
        ADD_FAILURE() << "no error";
    } catch (const tarn::PlatformError& error) {
        EXPECT_EQ(error.domain(), "NSPOSIXErrorDomain");
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_NE(error.description().find(missing), std::string::npos);
    }
}

// Every error the user reads is in the interface language: the call's own
// texts, and a launch error's words for what failed and why.
TEST_F(MCPInspectorService, ErrorsReadInTheInterfaceLanguage) {
    FakeServers servers;
    const std::string missing = (servers.folder() / "no-server").string();
    const fs::path notExecutable = servers.write("not-executable", "exit 0");
    ::chmod(notExecutable.c_str(), 0644);
    const fs::path garbage = servers.folder() / "garbage";
    std::ofstream(garbage) << "\x7f\x01\x02 not a program\n";
    ::chmod(garbage.c_str(), 0755);
    const struct {
        const char* label;
        std::string script;
        std::string commandLine; // when the script is not the server
        std::string turkish;     // the first line of the description
    } cases[] = {
        {"empty command", "", " ", "MCP sunucu komutu boş."},
        {"no reply", "read l; sleep 60", "",
         R"(MCP sunucusu "initialize" isteğini 0.2 saniye içinde yanıtlamadı.)"},
        {"exited", "exit 3", "",
         R"(MCP sunucusu "initialize" isteğini yanıtlamadan 3 durum koduyla çıktı.)"},
        {"killed", "read l; kill -9 $$", "",
         R"(MCP sunucusu "initialize" isteğini yanıtlamadan 9 sinyaliyle sonlandırıldı.)"},
        {"closed its output", "exec >&- 2>&-; sleep 100", "",
         R"(MCP sunucusu "initialize" isteğini yanıtlamadan çıktısını kapattı.)"},
        {"no such program", "", "'" + missing + "' --stdio",
         "\"" + missing + "\" başlatılamadı: Böyle bir dosya ya da klasör yok"},
        {"not executable", "", "'" + notExecutable.string() + "'",
         "\"" + notExecutable.string() + "\" başlatılamadı: Erişim reddedildi"},
        {"not a program", "", "'" + garbage.string() + "'",
         "\"" + garbage.string() + "\" başlatılamadı: Çalıştırılabilir dosya biçimi hatalı"},
    };
    const quiller::MCPInspectorService::ReplyWaits waits{.startup = 200ms};
    tarn::language::setCurrent(tarn::TarnLanguage::tr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.commandLine.empty())
            servers.write("server", c.script);
        try {
            inspectStdioServer(c.commandLine.empty() ? servers.command("server") : c.commandLine,
                               std::nullopt, "{}", {}, waits);
            ADD_FAILURE() << "no error";
        } catch (const tarn::PlatformError& error) {
            const std::string description = error.description();
            EXPECT_EQ(description.substr(0, description.find('\n')), c.turkish);
        }
    }
}

TEST_F(MCPInspectorService, AServerThatIgnoresTermAndLeavesAChildIsEndedWithinFourSeconds) {
    FakeServers servers;
    servers.write("stubborn", "trap '' TERM\n"
                              "sleep 100 &\n"
                              "echo \"$$ $!\"\n" +
                                  kAnswerInitialize + "read l; read l; echo '" + kToolsReply +
                                  "'\n"
                                  "while :; do sleep 1; done");
    const auto start = Clock::now();
    const MCPInspectionResult result =
        inspectStdioServer(servers.command("stubborn"), std::nullopt, "{}");
    EXPECT_LT(Clock::now() - start, 4s);
    EXPECT_EQ(result.tools.size(), 2u);

    const std::vector<long> pids =
        numbersIn(result.rawOutput.substr(0, result.rawOutput.find('{')));
    ASSERT_EQ(pids.size(), 2u) << result.rawOutput;
    const auto server = static_cast<pid_t>(pids[0]);
    EXPECT_TRUE(reaped(server));
    EXPECT_TRUE(groupEventuallyEmpty(server)) << "left: " << livingMembers(server).size();
}

// A helper that leaves the server's group and session, as a daemon does,
// ends with the inspection all the same: whether the server is still running
// when it is ended, or ended by itself and left the helper to init.
TEST_F(MCPInspectorService, ProcessesThatLeftTheServersSessionEndWithIt) {
    FakeServers servers;
    const fs::path pidFile = servers.folder() / "helper";
    const std::string helper =
        "setsid sh -c 'echo $$ > \"" + pidFile.string() + "\"; exec sleep 301'";
    const std::string awaitHelper =
        "until [ -s '" + pidFile.string() + "' ]; do sleep 0.01; done\n";
    const struct {
        const char* label;
        std::string script;
    } cases[] = {
        {"the server runs on, the helper holding its pipes",
         helper + " &\n" + awaitHelper + discoveryThen("while :; do sleep 1; done")},
        {"the server exits at the end of its input, the helper orphaned",
         "(" + helper + " >/dev/null 2>&1 </dev/null &)\n" + awaitHelper +
             discoveryThen("cat >/dev/null")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove(pidFile);
        servers.write("spawning", c.script);
        const MCPInspectionResult result =
            inspectStdioServer(servers.command("spawning"), std::nullopt, "{}");
        EXPECT_EQ(result.tools.size(), 2u);
        const std::vector<long> pids = numbersIn(readFile(pidFile));
        ASSERT_EQ(pids.size(), 1u);
        const auto helperPid = static_cast<pid_t>(pids[0]);
        EXPECT_TRUE(eventuallyGone(helperPid)) << "helper " << helperPid << " outlived the call";
        if (!eventuallyGone(helperPid))
            ::kill(helperPid, SIGKILL);
    }
}

// A server that starts a helper in a session of its own and answers at once
// is ended while the helper may still be starting: between the two halves of
// an exec, /proc shows no environment. A launcher that execs one program
// after another (as npx and node do) spends a good part of its start there.
// Whatever the moment, the helper ends with the call: this process adopts
// the orphans, so a helper left behind is a living child of ours.
TEST_F(MCPInspectorService, AHelperStartedJustBeforeTheAnswerEndsWithTheCall) {
    FakeServers servers;
    const fs::path launcher =
        servers.write("launcher", "n=${1:-0}\n"
                                  "[ \"$n\" -lt 2000 ] && exec \"$0\" $((n + 1))\n"
                                  "exec sleep 301");
    const std::string detached = " >/dev/null 2>&1 </dev/null &";
    const struct {
        const char* label;
        std::string start;
    } cases[] = {
        {"the server's own child", "setsid sleep 301" + detached + "\n"},
        {"orphaned at once", "(setsid sleep 301" + detached + ")\n"},
        {"a launcher on its way", "setsid '" + launcher.string() + "'" + detached + "\n"},
    };
    const tarn::testing::AdoptingOrphans adopting;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        servers.write("hasty", c.start + discoveryThen(""));
        for (int round = 1; round <= 20; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const MCPInspectionResult result =
                inspectStdioServer(servers.command("hasty"), std::nullopt, "{}");
            EXPECT_EQ(result.tools.size(), 2u);
            std::vector<pid_t> left;
            const bool ended = tarn::testing::eventually(
                [&] { return (left = tarn::testing::livingChildren()).empty(); }, 2s);
            EXPECT_TRUE(ended) << left.size() << " process(es) outlived the call";
            if (!ended) {
                for (const pid_t pid : left)
                    ::kill(pid, SIGKILL);
                (void)tarn::testing::eventually(
                    [] { return tarn::testing::livingChildren().empty(); }, 2s);
                break;
            }
        }
    }
}

// A server that floods standard error and never answers: the error keeps the
// last lines of what it wrote, not megabytes of it.
TEST_F(MCPInspectorService, AnErrorKeepsABoundedTailOfStandardError) {
    FakeServers servers;
    servers.write("flooding", "yes 'noise' | head -c 3999996 >&2; echo 'last words' >&2\n" +
                                  kAnswerInitialize + "read l; read l; sleep 60");
    const quiller::MCPInspectorService::ReplyWaits waits{.listing = 1000ms};
    try {
        inspectStdioServer(servers.command("flooding"), std::nullopt, "{}", {}, waits);
        ADD_FAILURE() << "no error";
    } catch (const tarn::PlatformError& error) {
        EXPECT_EQ(error.code(), quiller::MCPInspectorService::noReplyErrorCode);
        const std::string description = error.description();
        EXPECT_LT(description.size(), 10'000u);
        EXPECT_TRUE(description.ends_with("\nnoise\nlast words")) << description.substr(0, 300);
        EXPECT_NE(description.find("\n--- stderr ---\n"), std::string::npos);
    }
}

TEST_F(MCPInspectorService, AChattyServerNeverBlocksOnAFullPipe) {
    FakeServers servers;
    // Far more than a pipe holds, on standard error, before the reply.
    servers.write("chatty",
                  "head -c 1000000 /dev/zero | tr '\\0' x >&2; echo '" + kToolsReply + "'");
    const auto start = Clock::now();
    const MCPInspectionResult result =
        inspectStdioServer(servers.command("chatty"), std::nullopt, "{}");
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(result.tools.size(), 2u);
    // The reply's line break, the marker line and the flood.
    EXPECT_EQ(result.rawOutput.size(), kToolsReply.size() + 1 + 16 + 1000000);
}

TEST_F(MCPInspectorService, AFloodIsCutAtTheCapWithoutVoidingTheText) {
    using quiller::MCPInspectorService::maxStreamBytes;
    FakeServers servers;
    // After the replies, "abc" and then "é\n" over and over: the cap falls
    // right after the first byte of an "é", which must not spoil the end of
    // the text. The replies' length is padded to a multiple of three, so that
    // the cap falls where it would without them.
    static_assert((maxStreamBytes - 3) % 3 == 1);
    const std::string replies = R"({"jsonrpc":"2.0","id":1,"result":{}})"
                                "\n" +
                                kToolsReply + "\n";
    const std::string padding((3 - replies.size() % 3) % 3, 'x');
    // It ignores SIGTERM, so that a slow machine still reads up to the cap
    // during the grace after the wait.
    servers.write("flood", "trap '' TERM\n" + discoveryThen("printf '" + padding +
                                                            "abc'; yes é | head -c 20000000"));
    const MCPInspectionResult result =
        inspectStdioServer(servers.command("flood"), std::nullopt, "{}");
    // The half character goes, then the trailing line break is trimmed.
    EXPECT_EQ(result.rawOutput.size(), maxStreamBytes - 2);
    EXPECT_EQ(result.rawOutput.substr(0, replies.size() + padding.size() + 9),
              replies + padding + "abcé\né\n");
    EXPECT_EQ(result.rawOutput.substr(result.rawOutput.size() - 3), "\né");
}

// Output that reaches the bound before the reply the call waits for leaves
// no room for that reply: the call says so as soon as the bound is reached,
// naming the request and the bound, and does not wait out the reply's time.
// The server then hangs, so a client that waited would end with the time-out.
TEST_F(MCPInspectorService, OutputPastTheBoundBeforeTheReplyIsNamedAtOnce) {
    FakeServers servers;
    const std::string flood = "head -c 17000000 /dev/zero | tr '\\0' ";
    const struct {
        const char* label;
        std::string script;
        std::string english;
        std::string turkish;
    } cases[] = {
        {"an answer line over the bound",
         kAnswerInitialize + "read l; read l; printf '{\"jsonrpc\":\"2.0\",\"id\":2,' ; " + flood +
             "' '; echo '}'; sleep 60",
         R"(The MCP server's answer to "tools/list" is larger than 16 MiB.)",
         R"(MCP sunucusunun "tools/list" yanıtı 16 MiB'tan büyük.)"},
        {"a flood without a line break",
         kAnswerInitialize + "read l; read l; echo 'listing' >&2; " + flood + "x; sleep 60",
         R"(The MCP server wrote more than 16 MiB without answering "tools/list".)",
         R"(MCP sunucusu "tools/list" isteğini yanıtlamadan 16 MiB'tan fazla çıktı yazdı.)"},
    };
    const quiller::MCPInspectorService::ReplyWaits waits{.listing = 10s};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        servers.write("big", c.script);
        try {
            inspectStdioServer(servers.command("big"), std::nullopt, "{}", {}, waits);
            ADD_FAILURE() << "no error";
        } catch (const tarn::PlatformError& error) {
            EXPECT_EQ(error.domain(), "Quiller");
            EXPECT_EQ(error.code(), quiller::MCPInspectorService::oversizeErrorCode)
                << error.description().substr(0, 200);
            const std::string first = error.description().substr(0, error.description().find('\n'));
            EXPECT_TRUE(first == c.english || first == c.turkish) << first;
        }
    }
}

TEST_F(MCPInspectorService, ConcurrentCallsAreIndependent) {
    FakeServers servers;
    servers.write("named", R"(echo "server $1")" + kEchoDone);
    std::vector<std::future<MCPInspectionResult>> calls;
    calls.reserve(4);
    for (int i = 0; i < 4; ++i)
        calls.push_back(std::async(std::launch::async, [&servers, i] {
            return inspectStdioServer(servers.command("named", std::to_string(i)), std::nullopt,
                                      "{}");
        }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(calls[i].get().rawOutput, "server " + std::to_string(i) + "\n" + kDone);
}

TEST_F(MCPInspectorService, StopEndsTheCallPromptlyAndKillsTheServer) {
    FakeServers servers;
    const fs::path pidFile = servers.folder() / "pid";
    servers.write("slow", "echo $$ > '" + pidFile.string() + "'; exec sleep 100");
    std::stop_source source;
    std::atomic<Clock::time_point> stoppedAt = Clock::time_point::max();
    // Once the server runs and the call waits for its answer.
    std::jthread stopper([&] {
        (void)tarn::testing::eventually([&] { return !numbersIn(readFile(pidFile)).empty(); });
        stoppedAt = Clock::now();
        source.request_stop();
    });
    try {
        inspectStdioServer(servers.command("slow"), std::nullopt, "{}", source.get_token());
        ADD_FAILURE() << "no error";
    } catch (const tarn::TarnProcessError& error) {
        EXPECT_EQ(error.kind(), tarn::TarnProcessError::Kind::cancelled);
    }
    EXPECT_LT(Clock::now() - stoppedAt.load(), 500ms);
    const auto server = static_cast<pid_t>(numbersIn(readFile(pidFile)).at(0));
    EXPECT_TRUE(reaped(server));
    EXPECT_TRUE(groupEventuallyEmpty(server));
}

} // namespace
