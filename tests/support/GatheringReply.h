#pragma once

// An answer that holds every request until `expected` of them are open at
// once, then answers each with 200 and, as its body, how many it saw gathered.
// A request still waiting after `patience` gets 503 instead. So a client that
// keeps that many exchanges in flight at once gets only 200s, and one that
// sends them one after another gets 503s (after the patience, not never).

#include "support/LoopbackHTTPServer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>

namespace tarn::testing {

inline ScriptedReply gatheringReply(int expected,
                                    std::chrono::milliseconds patience = std::chrono::seconds(5)) {
    struct Gathering {
        std::mutex lock;
        std::condition_variable arrived;
        int count = 0;
    };
    auto gathering = std::make_shared<Gathering>();
    return ScriptedReply::takeOver([gathering, expected, patience](int fd, const ServedRequest&,
                                                                   std::string) {
        std::unique_lock lock(gathering->lock);
        ++gathering->count;
        gathering->arrived.notify_all();
        const bool all = gathering->arrived.wait_for(lock, patience,
                                                     [&] { return gathering->count >= expected; });
        const std::string body = std::to_string(gathering->count);
        lock.unlock();
        const std::string answer = std::string(all ? "HTTP/1.1 200 OK" : "HTTP/1.1 503 Busy") +
                                   "\r\nContent-Length: " + std::to_string(body.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body;
        (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    });
}

} // namespace tarn::testing
