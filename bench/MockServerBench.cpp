// Serves the mock server on a port until SIGINT or SIGTERM, for
// bench/mock-server-vs-peer.sh to load with an HTTP load tool. The route
// GET /bench answers {"ok":true}; every other request gets the JSON echo.
//
// Usage: MockServerBench [port]   (default 0: a free port)
// Prints "listening on <port>" once ready. Log lines go to the usual
// application log; point XDG_DATA_HOME elsewhere to keep them out of it.
//
// MockServerBench --probe=PORT [--idle=N] is a client instead, for any server
// on 127.0.0.1:PORT: it opens N connections that send nothing (default 0),
// then sends GET /bench on a connection of its own and prints, in ms, how long
// that took from connecting to the end of the answer.
#include "QuillerCore/Services/LocalHTTPProxyService.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Base/PlatformError.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

std::optional<long long> optionValue(int argc, char** argv, std::string_view name) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.starts_with(name) && argument.size() > name.size() &&
            argument[name.size()] == '=')
            return tarn::numbers::parseInteger(argument.substr(name.size() + 1));
    }
    return std::nullopt;
}

// A connected socket to 127.0.0.1:port, or -1.
int connectTo(std::uint16_t port) {
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

int probe(std::uint16_t port, long long idleCount) {
    std::vector<int> idle;
    for (long long i = 0; i < idleCount; ++i) {
        const int descriptor = connectTo(port);
        if (descriptor < 0) {
            std::cerr << "idle connection " << i << " failed\n";
            return 1;
        }
        idle.push_back(descriptor);
    }
    const auto start = std::chrono::steady_clock::now();
    const int descriptor = connectTo(port);
    constexpr std::string_view request =
        "GET /bench HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    std::string answer;
    if (descriptor >= 0 && ::send(descriptor, request.data(), request.size(), MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        for (ssize_t count; (count = ::recv(descriptor, buffer, sizeof buffer, 0)) > 0;)
            answer.append(buffer, static_cast<std::size_t>(count));
    }
    const auto end = std::chrono::steady_clock::now();
    if (descriptor >= 0)
        ::close(descriptor);
    for (const int each : idle)
        ::close(each);
    if (!answer.starts_with("HTTP/1.1 200")) {
        std::cerr << "no answer to the request\n";
        return 1;
    }
    std::cout << std::chrono::duration<double, std::milli>(end - start).count() << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (const auto probePort = optionValue(argc, argv, "--probe")) {
        if (*probePort <= 0 || *probePort > 65535)
            return 2;
        return probe(static_cast<std::uint16_t>(*probePort),
                     optionValue(argc, argv, "--idle").value_or(0));
    }
    std::uint16_t port = 0;
    if (argc > 1) {
        const std::optional<long long> parsed = tarn::numbers::parseInteger(argv[1]);
        if (!parsed || *parsed < 0 || *parsed > 65535) {
            std::cerr << "usage: MockServerBench [port]\n";
            return 2;
        }
        port = static_cast<std::uint16_t>(*parsed);
    }

    // Blocked before the server's thread exists, so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    quiller::MockRouteRule route;
    route.method = "GET";
    route.path = "/bench";
    route.statusCode = 200;
    route.contentType = "application/json";
    route.responseBody = R"({"ok":true})";

    quiller::LocalHTTPProxyService server;
    server.updateMockRoutes({route});
    try {
        port = server.start(port);
    } catch (const tarn::PlatformError& error) {
        std::cerr << "cannot listen: " << error.description() << '\n';
        return 1;
    }
    std::cout << "listening on " << port << std::endl;

    int received = 0;
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
