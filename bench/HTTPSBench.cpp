// HTTPS request execution against a loopback TLS server whose certificate
// comes from a certificate authority made at start (trusted through
// SSL_CERT_FILE, on top of the system's store).
//
//   TLSPhaseAgainstOneCertificateStore
//       alternates an execution with the shared trust store (system store plus
//       the authority) and a bare libcurl handshake whose store holds the
//       authority alone; reports both mean TLS phases in ms and their ratio
//       (target: ratio <= 1.5, so the phase is the handshake, not the loading
//       of the store)
//   CPUOf100HTTPSExecutions
//       CPU time of the calling thread (where the transfer runs) for 100
//       executions, each on fresh handles with a fresh connection and TLS
//       session (target: cpu_s <= 0.3)
//
// --first-request, for bench/https-first-request.sh: the first HTTPS request
// of a fresh process (the server in a child process of its own), made as the
// application makes it: the trust store starts loading on a background thread
// at start, and the request goes out --delay-ms later (default 200, less than
// the window takes to appear). Prints, in ms, the TLS phase of that first
// request, the median of the next 20 each sent after the same pause (as a
// person sends them), the median of 20 more sent back to back (each request
// on a thread of its own, as the application sends them), and the TLS phase
// of a curl run on the same server (fresh process, the authority as its
// bundle; -1 without curl). --no-prepare sends the first request without
// loading the store ahead, for comparison.
//
// The server has made one handshake before the first request: a server that
// has answered nobody yet does one-time work of its own inside its first
// handshake, which its client waits for (about 0.4 ms here). The pause
// matters too: after it the processor's caches no longer hold the TLS code,
// so a request after a pause takes a few tenths of a ms more than one sent
// back to back, the first or any other.

#include "BenchSupport.h"
#include "QuillerCore/Services/HTTPAndSSEClientService.h"
#include "support/LoopbackTLSServer.h"
#include "support/TestCertificates.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <curl/curl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using tarn::testing::LoopbackTLSServer;
using tarn::testing::TestCertificateAuthority;

// The authority, its certificate in a file that SSL_CERT_FILE names, and a
// server it vouches for.
struct Fixture {
    Fixture() : server(authority.issue({"localhost"}, {"127.0.0.1"}), std::string(1024, 'x')) {
        std::ofstream(authorityFile) << authority.certificatePEM();
        ::setenv("SSL_CERT_FILE", authorityFile.c_str(), 1);
        ::unsetenv("SSL_CERT_DIR");
    }

    quiller::bench::ScratchFolder folder;
    std::string authorityFile = (folder.path() / "authority.pem").string();
    TestCertificateAuthority authority;
    LoopbackTLSServer server;
};

Fixture& fixture() {
    static Fixture made;
    return made;
}

quiller::APIRequestSpec requestSpec() {
    quiller::APIRequestSpec spec;
    spec.name = "HTTPS";
    spec.url = fixture().server.url();
    return spec;
}

double threadCPUSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The TLS phase of one GET on a bare libcurl handle that trusts the
// authority's certificate alone, in ms.
double oneCertificateTLSPhase(const std::string& url, const std::string& authorityFile) {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO, authorityFile.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    curl_easy_setopt(
        easy.get(), CURLOPT_WRITEFUNCTION,
        +[](char*, std::size_t size, std::size_t count, void*) { return size * count; });
    if (curl_easy_perform(easy.get()) != CURLE_OK)
        return -1;
    curl_off_t connect = 0;
    curl_off_t appConnect = 0;
    curl_easy_getinfo(easy.get(), CURLINFO_CONNECT_TIME_T, &connect);
    curl_easy_getinfo(easy.get(), CURLINFO_APPCONNECT_TIME_T, &appConnect);
    return static_cast<double>(appConnect - connect) / 1000.0;
}

void TLSPhaseAgainstOneCertificateStore(benchmark::State& state) {
    const quiller::APIRequestSpec spec = requestSpec();
    const std::string url = fixture().server.url();
    double shared = 0;
    double single = 0;
    for (auto _ : state) {
        const quiller::HTTPResponseSnapshot snapshot = quiller::HTTPAndSSEClientService::execute(
            spec, {}, quiller::ExecutionLogging::silent, {});
        const double alone = oneCertificateTLSPhase(url, fixture().authorityFile);
        if (snapshot.statusCode != 200 || alone < 0) {
            state.SkipWithError("the loopback HTTPS server did not answer");
            return;
        }
        shared += snapshot.timing.tlsMs;
        single += alone;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["tls_ms_shared_store"] = shared / n;
    state.counters["tls_ms_one_certificate"] = single / n;
    state.counters["ratio"] = single > 0 ? shared / single : 0;
}
BENCHMARK(TLSPhaseAgainstOneCertificateStore)->Iterations(200)->UseRealTime();

void CPUOf100HTTPSExecutions(benchmark::State& state) {
    const quiller::APIRequestSpec spec = requestSpec();
    double cpu = 0;
    for (auto _ : state) {
        const double start = threadCPUSeconds();
        for (int i = 0; i < 100; ++i)
            if (quiller::HTTPAndSSEClientService::execute(spec, {},
                                                          quiller::ExecutionLogging::silent, {})
                    .statusCode != 200) {
                state.SkipWithError("the loopback HTTPS server did not answer");
                return;
            }
        cpu += threadCPUSeconds() - start;
    }
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(CPUOf100HTTPSExecutions)->Unit(benchmark::kMillisecond)->UseRealTime();

// The TLS phase a curl process reports for one GET of `url`, in ms; -1 when
// curl cannot be run.
double curlTLSPhase(const std::string& url, const std::string& authorityFile) {
    const std::string command = "curl -s -o /dev/null --cacert '" + authorityFile +
                                "' -w '%{time_connect} %{time_appconnect}' '" + url + "'";
    std::unique_ptr<FILE, decltype(&::pclose)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe)
        return -1;
    double connect = 0;
    double appConnect = 0;
    // curl prints its times with a decimal point whatever the locale says.
    if (std::fscanf(pipe.get(), "%lf %lf", &connect, &appConnect) != 2)
        return -1;
    return (appConnect - connect) * 1000.0;
}

// The server of --first-request runs in a child process, so that its own
// first handshake, and OpenSSL's start in it, are not counted as ours.
// Returns the child's pid, writes its URL and the authority's file; the child
// ends when the pipe it was given closes.
pid_t startServerProcess(const std::string& authorityFile, std::string& url, int& keepAlive) {
    int toParent[2];
    int fromParent[2];
    if (::pipe(toParent) != 0 || ::pipe(fromParent) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(toParent[0]);
        ::close(fromParent[1]);
        TestCertificateAuthority authority;
        LoopbackTLSServer server(authority.issue({"localhost"}, {"127.0.0.1"}),
                                 std::string(1024, 'x'));
        std::ofstream(authorityFile) << authority.certificatePEM();
        // A server that has answered before, as any server a person reaches has.
        if (oneCertificateTLSPhase(server.url(), authorityFile) < 0)
            ::_exit(1);
        const std::string line = server.url() + "\n";
        if (::write(toParent[1], line.data(), line.size()) < 0)
            ::_exit(1);
        char ignored = 0;
        while (::read(fromParent[0], &ignored, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(toParent[1]);
    ::close(fromParent[0]);
    keepAlive = fromParent[1];
    char c = 0;
    while (::read(toParent[0], &c, 1) == 1 && c != '\n')
        url.push_back(c);
    ::close(toParent[0]);
    return child;
}

int firstRequest(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const quiller::bench::ScratchFolder folder;
    const std::string authorityFile = (folder.path() / "authority.pem").string();
    std::string url;
    int keepAlive = -1;
    const pid_t server = startServerProcess(authorityFile, url, keepAlive);
    if (server < 0 || url.empty()) {
        std::cerr << "the loopback HTTPS server did not start\n";
        return 1;
    }
    // As a user would have it before the application starts.
    ::setenv("SSL_CERT_FILE", authorityFile.c_str(), 1);
    ::unsetenv("SSL_CERT_DIR");
    const bool prepare = !quiller::bench::option(argc, argv, "--no-prepare");
    const auto delayText = quiller::bench::option(argc, argv, "--delay-ms");
    const int delayMs = delayText ? std::stoi(*delayText) : 200;
    // What the application does at start, before its window is up.
    const auto start = Clock::now();
    std::jthread warmUp;
    if (prepare)
        warmUp = std::jthread([] { quiller::HTTPAndSSEClientService::prepareTrustStore(); });
    std::this_thread::sleep_until(start + std::chrono::milliseconds(delayMs));

    quiller::APIRequestSpec spec;
    spec.name = "HTTPS";
    spec.url = url;
    // Each on a thread of its own, as the application sends each request.
    const auto tls = [&spec] {
        double phase = -1;
        std::thread([&] {
            const auto snapshot = quiller::HTTPAndSSEClientService::execute(
                spec, {}, quiller::ExecutionLogging::silent, {});
            phase = snapshot.statusCode == 200 ? snapshot.timing.tlsMs : -1.0;
        }).join();
        return phase;
    };
    // The median TLS phase of 20 requests, each sent after `pause`; -1 when
    // one of them failed.
    const auto medianOf20 = [&tls](std::chrono::milliseconds pause) {
        std::vector<double> phases;
        phases.reserve(20);
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(pause);
            phases.push_back(tls());
        }
        if (std::ranges::any_of(phases, [](double phase) { return phase < 0; }))
            return -1.0;
        std::nth_element(phases.begin(), phases.begin() + 10, phases.end());
        return phases[10];
    };
    const double first = tls();
    const double paced = medianOf20(std::chrono::milliseconds(delayMs));
    const double backToBack = medianOf20(std::chrono::milliseconds(0));
    const double curl = curlTLSPhase(url, authorityFile);
    ::close(keepAlive);
    ::waitpid(server, nullptr, 0);
    if (first < 0 || paced < 0 || backToBack < 0) {
        std::cerr << "the loopback HTTPS server did not answer\n";
        return 1;
    }
    std::cout << first << ' ' << paced << ' ' << backToBack << ' ' << curl << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const quiller::bench::ScratchDataHome dataHome;
    if (quiller::bench::option(argc, argv, "--first-request"))
        return firstRequest(argc, argv);
    fixture();
    return quiller::bench::runRegisteredBenchmarks(argc, argv);
}
