// A keystroke in a 2,000-request workspace, to the saved file: each keystroke
// edits one request's URL the way a screen does it - updateRequest() then
// persist() - and lets the main-executor turn that follows run, which hands
// the snapshot to the saver; the saver writes it on its own thread over the
// real workspace store (fsync and rename) into a folder of the benchmark's.
//
// Prints, over the counted keystrokes:
// - keystroke_to_saved p50/p95: from the keystroke to the end of the write
//   that holds it (target: 10 ms or less at p95);
// - main_thread p95: the main thread's own share of that - the edit, persist()
//   and every main-executor turn it caused (target: 2 ms or less at p95);
// - the load average before and after.
//
//     KeystrokeSaveBench [--requests=2000] [--keystrokes=500] [--folder=DIR]
//
// The folder (default: the temporary folder) should be on a disk, not in
// memory, for fsync to cost what it costs the user.

#include "BenchSupport.h"
#include "LargeWorkspace.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "ViewModelBenchPorts.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quiller;
using Clock = std::chrono::steady_clock;

// The real store, telling the benchmark when each write has ended.
class TimedStore final : public WorkspaceStoreAdapter {
public:
    TimedStore(const fs::path& folder, tarn::InMemoryKeychain& keychain)
        : WorkspaceStoreAdapter(folder, keychain) {}
    void save(const QuillerWorkspacePayload& payload) override {
        WorkspaceStoreAdapter::save(payload);
        written();
    }
    void saveSnapshot(const QuillerWorkspaceSnapshot& snapshot) override {
        WorkspaceStoreAdapter::saveSnapshot(snapshot);
        written();
    }

    // Waits until `count` writes have ended, running the main executor's jobs
    // as a main loop would meanwhile; returns when the last one ended.
    Clock::time_point waitForWrites(std::size_t count, quiller::bench::QueueMainExecutor& main,
                                    double& mainMilliseconds) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        for (;;) {
            const auto turn = Clock::now();
            if (main.runAll() > 0)
                mainMilliseconds += millisecondsSince(turn);
            std::unique_lock lock(m_mutex);
            if (m_writes >= count)
                return m_lastWrite;
            if (Clock::now() > deadline) {
                std::cerr << "the workspace was not saved within 30 s\n";
                std::exit(1);
            }
            // Short, so that a job the saver posts (the snapshot that waited
            // for a write) runs about as soon as a main loop would run it.
            m_changed.wait_for(lock, std::chrono::microseconds(50),
                               [&] { return m_writes >= count; });
        }
    }
    std::size_t writes() {
        std::lock_guard lock(m_mutex);
        return m_writes;
    }

    static double millisecondsSince(Clock::time_point start) {
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

private:
    void written() {
        std::lock_guard lock(m_mutex);
        ++m_writes;
        m_lastWrite = Clock::now();
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_writes = 0;
    Clock::time_point m_lastWrite{};
};

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5)];
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char** argv) {
    const auto requests = quiller::bench::positiveOption(argc, argv, "--requests", 2000);
    const auto keystrokes = quiller::bench::positiveOption(argc, argv, "--keystrokes", 500);
    if (!requests || !keystrokes || *requests < 100) {
        std::cerr << "usage: KeystrokeSaveBench [--requests=N (100 or more)] [--keystrokes=N] "
                     "[--folder=DIR]\n";
        return 2;
    }
    if (const auto folder = quiller::bench::option(argc, argv, "--folder"))
        ::setenv("TMPDIR", folder->c_str(), 1);
    const std::string loadBefore = loadAverage();

    quiller::bench::ScratchDataHome dataHome;
    quiller::bench::ScratchFolder scratch;
    tarn::InMemoryKeychain keychain;
    // Collections of 100 requests each (the count rounded down to hundreds).
    WorkspaceStoreAdapter(scratch.path(), keychain)
        .save(quiller::bench::largeWorkspace(static_cast<int>(*requests / 100), 100));
    tarn::TarnAppLogger logger("Quiller", scratch.path() / "logs", 1 << 20, 1, nullptr);
    auto main = std::make_shared<quiller::bench::QueueMainExecutor>();
    auto store = std::make_shared<TimedStore>(scratch.path(), keychain);
    QuillerViewModelPorts ports =
        quiller::bench::benchPorts(main, scratch.path(), keychain, logger);
    ports.workspaceStore = store;
    auto viewModel = std::make_unique<QuillerViewModel>(std::move(ports));
    main->runAll();
    // A request in the middle of the workspace.
    const auto& collections = viewModel->collections();
    const tarn::UUID requestID =
        collections[collections.size() / 2].requests[collections[0].requests.size() / 2].id;
    std::size_t requestCount = 0;
    for (const APIRequestCollection& collection : collections)
        requestCount += collection.requests.size();

    // The first save teaches the store the secrets; it is not counted.
    viewModel->persist();
    viewModel->flushSaves();
    main->runAll();

    const int warmUp = 20;
    std::vector<double> saved;
    std::vector<double> mainShare;
    std::string url = "{{baseUrl}}/v1/items/";
    for (long long n = 0; n < warmUp + *keystrokes; ++n) {
        // Typing: one more character, starting over now and then.
        url = url.size() > 120 ? "{{baseUrl}}/v1/items/" : url + char('a' + n % 26);
        const std::size_t writesBefore = store->writes();
        const auto start = Clock::now();
        viewModel->updateRequest(requestID, [&](APIRequestSpec& request) { request.url = url; });
        viewModel->persist();
        double mainMilliseconds = TimedStore::millisecondsSince(start);
        const auto written = store->waitForWrites(writesBefore + 1, *main, mainMilliseconds);
        // What the save posted back (its outcome) is the main thread's too.
        const auto after = Clock::now();
        if (main->runAll() > 0)
            mainMilliseconds += TimedStore::millisecondsSince(after);
        if (n < warmUp)
            continue;
        saved.push_back(std::chrono::duration<double, std::milli>(written - start).count());
        mainShare.push_back(mainMilliseconds);
    }
    viewModel->flushSaves();
    // The file holds the last keystroke.
    std::string stored = "does not hold the last keystroke";
    for (const APIRequestCollection& collection :
         WorkspaceStoreAdapter(scratch.path(), keychain).load().collections)
        for (const APIRequestSpec& request : collection.requests)
            if (request.id == requestID && request.url == url)
                stored = "holds the last keystroke";
    const auto fileBytes = fs::file_size(scratch.path() / "workspace.json");
    const std::size_t collectionCount = collections.size();
    viewModel.reset();

    std::printf("workspace: %zu requests in %zu collections, %ju-byte file (%s)\n", requestCount,
                collectionCount, static_cast<std::uintmax_t>(fileBytes), stored.c_str());
    std::printf("keystrokes counted: %lld (after %d not counted), fsync to %s\n", *keystrokes,
                warmUp, scratch.path().parent_path().c_str());
    std::printf("keystroke_to_saved p50 %.2f ms, p95 %.2f ms (target p95 <= 10 ms)\n",
                percentile(saved, 0.5), percentile(saved, 0.95));
    std::printf("main_thread p50 %.3f ms, p95 %.3f ms (target p95 <= 2 ms)\n",
                percentile(mainShare, 0.5), percentile(mainShare, 0.95));
    // One line for scripts.
    std::printf("summary saved_p50_ms=%.3f saved_p95_ms=%.3f main_p95_ms=%.3f\n",
                percentile(saved, 0.5), percentile(saved, 0.95), percentile(mainShare, 0.95));
    std::printf("load average before: %s\n", loadBefore.c_str());
    std::printf("load average after: %s\n", loadAverage().c_str());
    return stored == "holds the last keystroke" ? 0 : 1;
}
