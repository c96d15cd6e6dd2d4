// The application as `quiller` starts it, for bench/edit-large-workspace.sh:
//
//     quiller_large_save_probe --write-fixture <requests>
//         writes the studio benchmarks' workspace with <requests> requests of
//         JSON bodies of about 8 KB (5,140 give about 55 MB of file) under
//         $XDG_DATA_HOME, prints its size as "fixture-bytes <n>" and exits
//     quiller_large_save_probe --check-url <url>
//         exits 0 when the stored URL of the request the studio opens is
//         <url>, and says what it is otherwise
//     quiller_large_save_probe
//         starts the application; once the workspace has loaded and the
//         window shows the opened request's URL, prints
//             url-field <x> <y> <width> <height>
//             url <text>
//         (the URL field in screen pixels, and the URL it shows). From the
//         next letter key the window takes (the edit), it watches the
//         workspace file: once a file holding the edited URL has replaced it,
//         it prints
//             saved <ms>
//             longest-turn <ms>
//         the time from the X server's stamp of the key until the file was
//         replaced, and the longest the window's event loop took to answer
//         meanwhile (how late a 5 ms timer fired at worst), then runs until
//         it is told to quit.
//
// Only the reports are added: the application is otherwise the one main.cpp
// starts, with its allocation setting, its stores and its window.

#include "QuillerApp/App/QuillerApp.h"
#include "QuillerApp/App/QuillerApplication.h"
#include "QuillerApp/App/QuillerStudioWindow.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "StudioFixture.h"
#include "TarnKit/JSON/JSON.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path workspaceFile() {
    return quiller::QuillerWorkspaceStore::defaultDirectory() / "workspace.json";
}

// The file's identity: a save replaces it with a new file.
struct FileIdentity {
    ino_t inode = 0;
    long long modified = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const fs::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return {};
    return {status.st_ino, status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec};
}

// Whether the file holds `text`; read in one piece, so that a quit that
// waits for this thread waits the least.
bool holds(const fs::path& file, const std::string& text) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes.find(text) != std::string::npos;
}

// The URL as the workspace file writes it.
std::string storedURLText(const std::string& url) {
    std::string text = "\"url\" : ";
    tarn::json::appendString(text, url);
    return text;
}

int writeFixture(int requests) {
    quiller::bench::StudioFixtureSize size{.collections = 20,
                                           .requestsPerCollection = requests / 20,
                                           .bodyBytes = 7'800,
                                           .historyEntries = 200};
    quiller::bench::writeStudioFixture(size);
    std::printf("fixture-bytes %lld\n", static_cast<long long>(fs::file_size(workspaceFile())));
    return 0;
}

int checkURL(const std::string& url) {
    tarn::InMemoryKeychain keychain;
    const quiller::QuillerWorkspacePayload workspace =
        quiller::WorkspaceStoreAdapter(std::nullopt, keychain).load();
    const std::string& stored = workspace.collections.at(0).requests.at(0).url;
    if (stored == url)
        return 0;
    std::fprintf(stderr, "the stored URL is \"%s\", not \"%s\"\n", stored.c_str(), url.c_str());
    return 1;
}

// Milliseconds from the X server's stamp of an input event to now; the X
// server on Linux stamps with the monotonic clock, as steady_clock reads.
long long lateness(const QInputEvent* event) {
    const auto now = static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
    return static_cast<long long>(static_cast<std::uint32_t>(now - event->timestamp()));
}

class EditWatcher final : public QObject {
public:
    explicit EditWatcher(quiller::QuillerApp& app) : m_app(app) {
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, [this] { reportField(); });
        m_poll.start();
        m_probe.setTimerType(Qt::PreciseTimer);
        m_probe.setInterval(5);
        connect(&m_probe, &QTimer::timeout, this, [this] { probe(); });
    }
    ~EditWatcher() override {
        if (m_watch.joinable())
            m_watch.join();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once per key: the window takes it before the widget does.
        if (!watched->isWindowType() || event->type() != QEvent::KeyPress || m_field == nullptr ||
            m_edited)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() < Qt::Key_A || key->key() > Qt::Key_Z || key->modifiers() != Qt::NoModifier)
            return false;
        m_edited = true;
        m_pressed = Clock::now() - std::chrono::milliseconds(lateness(key));
        m_longest = std::chrono::duration<double, std::milli>(Clock::now() - m_pressed).count();
        // The field takes the key after this filter: the URL it will hold.
        m_expected = m_field->text().toStdString() + key->text().toStdString();
        m_lastProbe = Clock::now();
        m_probe.start();
        m_watch = std::thread([this, before = identityOf(workspaceFile()),
                               expected = storedURLText(m_expected)] { watch(before, expected); });
        return false;
    }

private:
    void reportField() {
        auto* field = m_app.studioWindow().findChild<QLineEdit*>(QStringLiteral("urlField"));
        if (m_app.viewModel().isLoadingWorkspace() || field == nullptr || !field->isVisible() ||
            field->text().isEmpty())
            return;
        if (++m_settled < 3)
            return;
        m_poll.stop();
        m_field = field;
        const QPoint origin = field->mapToGlobal(QPoint(0, 0));
        std::printf("url-field %d %d %d %d\nurl %s\n", origin.x(), origin.y(), field->width(),
                    field->height(), field->text().toStdString().c_str());
        std::fflush(stdout);
        qApp->installEventFilter(this);
    }

    void probe() {
        const auto now = Clock::now();
        const double late =
            std::chrono::duration<double, std::milli>(now - m_lastProbe).count() - 5.0;
        m_lastProbe = now;
        if (late > m_longest)
            m_longest = late;
        if (m_savedAfter.load() < 0)
            return;
        m_probe.stop();
        std::printf("saved %.1f\nlongest-turn %.1f\n", m_savedAfter.load(), m_longest);
        std::fflush(stdout);
    }

    // On a thread of its own: the first file that replaces `before` and holds
    // the edit.
    void watch(FileIdentity before, const std::string& expected) {
        const fs::path file = workspaceFile();
        const auto deadline = Clock::now() + std::chrono::seconds(120);
        while (Clock::now() < deadline) {
            const FileIdentity now = identityOf(file);
            if (now != before && now != FileIdentity{}) {
                const auto replaced = Clock::now();
                before = now;
                if (holds(file, expected)) {
                    m_savedAfter =
                        std::chrono::duration<double, std::milli>(replaced - m_pressed).count();
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::printf("never-saved\n");
        std::fflush(stdout);
    }

    quiller::QuillerApp& m_app;
    QTimer m_poll;
    QTimer m_probe;
    int m_settled = 0;
    QLineEdit* m_field = nullptr;
    bool m_edited = false;
    std::string m_expected;
    Clock::time_point m_pressed{};
    Clock::time_point m_lastProbe{};
    double m_longest = 0;
    std::atomic<double> m_savedAfter{-1};
    std::thread m_watch;
};

} // namespace

int main(int argc, char** argv) {
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (argc > 2 && command == "--write-fixture")
        return writeFixture(std::atoi(argv[2]));
    if (argc > 2 && command == "--check-url")
        return checkURL(argv[2]);
    std::unique_ptr<EditWatcher> watcher;
    return quiller::runQuillerApplication(argc, argv, [&watcher](quiller::QuillerApp& app) {
        watcher = std::make_unique<EditWatcher>(app);
    });
}
