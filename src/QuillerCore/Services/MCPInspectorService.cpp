#include "QuillerCore/Services/MCPInspectorService.h"

#include "QuillerCore/Engine/MCPProtocolCodec.h"
#include "QuillerCore/Services/SystemErrorTexts.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Base/PlatformError.h"
#include "TarnKit/IO/ChildProcess.h"
#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/System/TarnProcessError.h"
#include "TarnKit/Text/ShellWords.h"
#include "TarnKit/Text/UnicodeText.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

namespace quiller::MCPInspectorService {
namespace {

using Clock = std::chrono::steady_clock;

// One output stream as read, up to maxStreamBytes.
class StreamCapture {
public:
    void append(std::string_view chunk) {
        const std::size_t room = maxStreamBytes - std::min(maxStreamBytes, m_bytes.size());
        if (chunk.size() > room) {
            chunk = chunk.substr(0, room);
            m_truncated = true;
        }
        m_bytes.append(chunk);
    }

    std::string_view bytes() const { return m_bytes; }
    // Whether the bound is reached: whatever comes next is lost.
    bool full() const { return m_bytes.size() >= maxStreamBytes; }

    // The text, each invalid UTF-8 sequence replaced by U+FFFD.
    std::string text() {
        if (m_truncated)
            dropCutCharacter();
        return tarn::text::repairUTF8(m_bytes);
    }

private:
    // The cap may cut the last character in two; that alone must not void the
    // whole stream.
    void dropCutCharacter() {
        std::size_t lead = m_bytes.size();
        for (int back = 0; back < 4 && lead > 0; ++back) {
            --lead;
            if ((static_cast<unsigned char>(m_bytes[lead]) & 0xC0) != 0x80)
                break;
        }
        if (lead >= m_bytes.size())
            return;
        const auto first = static_cast<unsigned char>(m_bytes[lead]);
        const std::size_t length = first < 0x80             ? 1
                                   : (first & 0xE0) == 0xC0 ? 2
                                   : (first & 0xF0) == 0xE0 ? 3
                                   : (first & 0xF8) == 0xF0 ? 4
                                                            : 1;
        if (m_bytes.size() - lead < length)
            m_bytes.resize(lead);
    }

    std::string m_bytes;
    bool m_truncated = false;
};

// The length of the line break that starts at `i`, or 0: line feed, vertical
// tab, form feed, carriage return, NEL and the Unicode line and paragraph
// separators. Byte patterns suffice: in valid UTF-8 the lead bytes 0xC2 and
// 0xE2 never occur inside another character.
std::size_t lineBreakAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t at) {
        return at < text.size() ? static_cast<unsigned char>(text[at]) : 0u;
    };
    const unsigned first = byte(i);
    if (first >= 0x0A && first <= 0x0D)
        return 1;
    if (first == 0xC2 && byte(i + 1) == 0x85)
        return 2;
    if (first == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9))
        return 3;
    return 0;
}

// The last non-empty tool listing among the lines of `output` (valid UTF-8).
std::vector<MCPToolDescriptor> lastToolListing(std::string_view output) {
    std::vector<MCPToolDescriptor> tools;
    std::size_t lineStart = 0;
    auto takeLine = [&](std::size_t end) {
        // Only a JSON object can list tools; skipping every other line up
        // front keeps a server's chatter (millions of log lines, possibly)
        // from costing a parse each.
        const std::size_t start = output.find_first_not_of(" \t", lineStart);
        if (start >= end || output[start] != '{')
            return;
        auto listed = MCPProtocolCodec::decodeToolsList(output.substr(lineStart, end - lineStart));
        if (!listed.empty())
            tools = std::move(listed);
    };
    std::size_t i = 0;
    while (i < output.size()) {
        if (const std::size_t length = lineBreakAt(output, i)) {
            takeLine(i);
            i += length;
            lineStart = i;
        } else {
            ++i;
        }
    }
    takeLine(output.size());
    return tools;
}

// Watches standard output one complete line at a time, so that each arrival
// costs a look at the new lines only: notes the replies, and answers the
// requests the server makes of us, which it may wait for before it goes on.
class ReplyWatcher {
public:
    ReplyWatcher(const StreamCapture& output, tarn::ChildProcess& process)
        : m_output(output), m_process(process) {}

    bool hasReply(std::int64_t id) {
        const std::string_view bytes = m_output.bytes();
        // A long line arrives in many reads: each read's bytes are searched
        // for a break once, apart from the last two, which may begin a break
        // that the next read completes.
        std::size_t i = std::max(m_lineStart, m_searched);
        while (i < bytes.size()) {
            if (const std::size_t length = lineBreakAt(bytes, i)) {
                look(bytes.substr(m_lineStart, i - m_lineStart));
                i += length;
                m_lineStart = i;
            } else {
                ++i;
            }
        }
        m_searched = bytes.size() - std::min<std::size_t>(2, bytes.size() - m_lineStart);
        return m_replied[static_cast<std::size_t>(id)];
    }

    // Whether the line still being written looks like a message (a JSON
    // object) rather than a server's chatter.
    bool unfinishedLineIsMessage() const {
        const std::string_view bytes = m_output.bytes();
        const std::size_t start = bytes.find_first_not_of(" \t", m_lineStart);
        return start != std::string_view::npos && bytes[start] == '{';
    }

private:
    void look(std::string_view bytes) {
        // A reply with a stray byte in it is still the reply.
        std::string repaired;
        if (!tarn::text::isValidUTF8(bytes)) {
            repaired = tarn::text::repairUTF8(bytes);
            bytes = repaired;
        }
        if (const auto replied = MCPProtocolCodec::replyID(bytes)) {
            if (*replied >= 1 && *replied <= 3)
                m_replied[static_cast<std::size_t>(*replied)] = true;
        } else if (auto answer = MCPProtocolCodec::answerToServerRequest(bytes)) {
            m_process.writeInput(*answer + '\n');
        }
    }

    const StreamCapture& m_output;
    tarn::ChildProcess& m_process;
    // Where the line still being written begins: it is looked at when it is
    // complete.
    std::size_t m_lineStart = 0;
    // How far the bytes have been searched for a line break.
    std::size_t m_searched = 0;
    bool m_replied[4] = {};
};

std::string line(std::string message) {
    message += '\n';
    return message;
}

// What the user reads, in the interface language.
std::string userText(std::string_view en, std::string_view tr) {
    return tarn::tarnText(en, tr, tarn::language::current());
}

std::string quoted(std::string_view method) {
    return "\"" + std::string(method) + "\"";
}

std::string noReplyText(std::string_view method, std::chrono::milliseconds wait) {
    const std::string seconds =
        tarn::numbers::formatDouble(static_cast<double>(wait.count()) / 1000.0);
    return userText("The MCP server did not answer " + quoted(method) + " within " + seconds +
                        (wait.count() == 1000 ? " second." : " seconds."),
                    "MCP sunucusu " + quoted(method) + " isteğini " + seconds +
                        " saniye içinde yanıtlamadı.");
}

// The last lines of a stream's text, for a message that must stay short.
std::string lastLines(std::string_view text) {
    constexpr std::size_t maxLines = 10;
    constexpr std::size_t maxBytes = 4096;
    text = tarn::text::trimmingWhitespaceAndNewlines(text);
    // Where the kept lines begin: at 0, or at the line break before them.
    std::size_t start = text.size();
    for (std::size_t lines = 0; lines < maxLines; ++lines) {
        const std::size_t lineBreak =
            start == 0 ? std::string_view::npos : text.rfind('\n', start - 1);
        if (lineBreak == std::string_view::npos) {
            start = 0;
            break;
        }
        start = lineBreak;
    }
    std::string_view tail = text.substr(start);
    if (tail.starts_with('\n'))
        tail.remove_prefix(1);
    if (tail.size() > maxBytes) {
        tail.remove_prefix(tail.size() - maxBytes);
        // Not in the middle of a character.
        while (!tail.empty() && (static_cast<unsigned char>(tail.front()) & 0xC0) == 0x80)
            tail.remove_prefix(1);
    }
    return std::string(tail);
}

// Standard output, then the marker and standard error when there is any;
// each stream's text passed through `shown`.
std::string outputOf(StreamCapture& out, StreamCapture& err,
                     std::string (*shown)(std::string_view text)) {
    std::string raw = shown(out.text());
    const std::string standardError = shown(err.text());
    if (!standardError.empty()) {
        raw += "\n--- stderr ---\n";
        raw += standardError;
    }
    return std::string(tarn::text::trimmingWhitespaceAndNewlines(raw));
}

std::string rawOutputOf(StreamCapture& out, StreamCapture& err) {
    return outputOf(out, err, [](std::string_view text) { return std::string(text); });
}

// The output for an error text, which must stay short: the last lines of each
// stream.
std::string outputTailOf(StreamCapture& out, StreamCapture& err) {
    return outputOf(out, err, lastLines);
}

// The error for a server whose standard output reached maxStreamBytes before
// the reply to `method` came: the reply can no longer arrive, so waiting out
// the time-out would only hide the cause. A message line cut by the bound is
// the answer that is too large; anything else is output that buried it.
tarn::PlatformError oversizeError(std::string_view method, bool cutMessage, StreamCapture& err) {
    const std::string request = quoted(method);
    std::string description =
        cutMessage
            ? userText("The MCP server's answer to " + request + " is larger than 16 MiB.",
                       "MCP sunucusunun " + request + " yanıtı 16 MiB'tan büyük.")
            : userText("The MCP server wrote more than 16 MiB without answering " + request + ".",
                       "MCP sunucusu " + request +
                           " isteğini yanıtlamadan 16 MiB'tan fazla çıktı yazdı.");
    if (const std::string tail = lastLines(err.text()); !tail.empty())
        description += "\n\n" + tail;
    return tarn::PlatformError("Quiller", oversizeErrorCode, description);
}

// The error for a server that ended before it answered `method`: how it
// ended, then the last lines of its standard error, where a server says why.
tarn::PlatformError serverEndedError(std::string_view method,
                                     std::pair<tarn::ChildExitStatus, bool> ending,
                                     StreamCapture& err) {
    const auto [status, endedAlone] = ending;
    const std::string code = tarn::numbers::formatInteger(status.code);
    const std::string request = quoted(method);
    std::string description =
        !endedAlone
            ? userText("The MCP server closed its output before it answered " + request + ".",
                       "MCP sunucusu " + request + " isteğini yanıtlamadan çıktısını kapattı.")
        : status.kind == tarn::ChildExitStatus::Kind::exited
            ? userText("The MCP server exited with status " + code + " before it answered " +
                           request + ".",
                       "MCP sunucusu " + request + " isteğini yanıtlamadan " + code +
                           " durum koduyla çıktı.")
            : userText("The MCP server was ended by signal " + code + " before it answered " +
                           request + ".",
                       "MCP sunucusu " + request + " isteğini yanıtlamadan " + code +
                           " sinyaliyle sonlandırıldı.");
    if (const std::string tail = lastLines(err.text()); !tail.empty())
        description += "\n\n" + tail;
    return tarn::PlatformError("Quiller", serverEndedErrorCode, description);
}

} // namespace

MCPInspectionResult inspectStdioServer(std::string_view commandLine,
                                       const std::optional<std::string>& callToolName,
                                       std::string_view callArgumentsJSON, std::stop_token stop,
                                       const ReplyWaits& waits) {
    std::vector<std::string> words = tarn::splitShellWords(commandLine);
    // '' names no program either.
    if (words.empty() || words.front().empty())
        throw tarn::PlatformError("Quiller", emptyCommandErrorCode,
                                  userText("Empty MCP server command.", "MCP sunucu komutu boş."));

    tarn::ChildProcessOptions options;
    if (words.front().starts_with('/')) {
        options.executable = words.front();
        options.arguments.assign(std::make_move_iterator(words.begin() + 1),
                                 std::make_move_iterator(words.end()));
    } else {
        options.executable = "/usr/bin/env";
        options.arguments = std::move(words);
    }
    options.pipeStandardInput = true;
    // A server's helpers may leave its group and session; they end with it.
    options.endWholeTree = true;
    if (stop.stop_requested())
        throw tarn::TarnProcessError::cancelled();

    // A launch failure propagates, in the user's language; the process
    // object then never existed.
    const auto process = [&] {
        try {
            return tarn::ChildProcess::launch(options);
        } catch (const tarn::PlatformError& error) {
            throw SystemErrorTexts::localized(error);
        }
    }();

    StreamCapture out;
    StreamCapture err;
    const tarn::ChildProcess::OutputHandler collect = [&](tarn::OutputStream stream,
                                                          std::string_view chunk) {
        (stream == tarn::OutputStream::standardOutput ? out : err).append(chunk);
    };
    ReplyWatcher replies(out, *process);
    const std::int64_t lastID = callToolName ? 3 : 2;

    // Closes the server's input and gives it closingGrace to end by itself,
    // reading what it writes as it winds down; then ends it for good. Returns
    // how it ended and whether it did so by itself.
    const auto finish = [&] {
        process->closeInput();
        const bool endedAlone =
            process->pump(tarn::ChildProcess::WaitFor::exit, Clock::now() + closingGrace, collect,
                          stop) == tarn::ChildProcess::PumpResult::finished;
        const tarn::ChildExitStatus status = process->terminate(terminationGrace, collect, stop);
        if (stop.stop_requested())
            throw tarn::TarnProcessError::cancelled();
        return std::pair{status, endedAlone};
    };

    // Sends `messages`, then reads until the reply with `id` arrives. A server
    // that closed its output before it gave the last reply the call needs has
    // failed; one that gave it early (all replies at once) has said all it
    // will.
    bool serverEnded = false;
    const auto exchange = [&](const std::string& messages, std::int64_t id, std::string_view method,
                              std::chrono::milliseconds wait) {
        if (serverEnded)
            return;
        const auto deadline = Clock::now() + wait;
        process->writeInput(messages);
        const std::function<bool()> replied = [&] { return replies.hasReply(id); };
        const std::function<bool()> settled = [&] { return replied() || out.full(); };
        // Output that reached the bound earlier leaves no room for the reply.
        const auto pumped = out.full() && !replied()
                                ? tarn::ChildProcess::PumpResult::finished
                                : process->pumpUntil(settled, deadline, collect, stop);
        switch (pumped) {
        case tarn::ChildProcess::PumpResult::finished:
            if (replied())
                return;
            if (out.full())
                throw oversizeError(method, replies.unfinishedLineIsMessage(), err);
            serverEnded = true;
            if (replies.hasReply(lastID))
                return;
            throw serverEndedError(method, finish(), err);
        case tarn::ChildProcess::PumpResult::stopRequested:
            throw tarn::TarnProcessError::cancelled(); // the process's destructor kills it
        case tarn::ChildProcess::PumpResult::deadlineReached:
            break;
        }
        std::string description = noReplyText(method, wait);
        if (const std::string tail = outputTailOf(out, err); !tail.empty())
            description += "\n\n" + tail;
        throw tarn::PlatformError("Quiller", noReplyErrorCode, description);
    };

    exchange(line(MCPProtocolCodec::encodeInitialize(1)), 1, "initialize", waits.startup);
    exchange(line(MCPProtocolCodec::encodeInitializedNotification()) +
                 line(MCPProtocolCodec::encodeListTools(2)),
             2, "tools/list", waits.listing);
    if (callToolName)
        exchange(line(MCPProtocolCodec::encodeCallTool(3, *callToolName, callArgumentsJSON)), 3,
                 "tools/call", waits.call);
    finish();

    MCPInspectionResult result;
    result.rawOutput = rawOutputOf(out, err);
    result.tools = lastToolListing(out.text());
    return result;
}

} // namespace quiller::MCPInspectorService
