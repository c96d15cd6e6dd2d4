// The application as `quiller` starts it, watched by bench/studio-cold-start.sh:
//
//     quiller_start_probe --write-fixture[=large]
//                                           writes the benchmark's workspace and
//                                           history under $XDG_DATA_HOME, exits
//     quiller_start_probe                   starts the application and prints
//         first-paint-ns <CLOCK_REALTIME when the studio window's first frame was painted>
//         loaded-ns <CLOCK_REALTIME when the workspace and history had landed>
//         rss-kb <resident memory one second after both, idle>
//         peak-kb <the most resident memory the run had>
//                                           then quits.

#include "QuillerApp/App/QuillerApp.h"
#include "QuillerApp/App/QuillerApplication.h"
#include "QuillerApp/App/QuillerStudioWindow.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "StudioFixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace {

long long realtimeNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// A figure of /proc/self/status, in kB.
long statusKilobytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Notes the end of the first paint of the watched window and the end of the
// workspace's load; one second after both, the idle figures, and quits.
class StartWatcher final : public QObject {
public:
    explicit StartWatcher(quiller::QuillerApp& app) : m_app(app) {
        app.studioWindow().installEventFilter(this);
        if (!app.viewModel().isLoadingWorkspace()) {
            loaded();
            return;
        }
        connect(&app.bridge(), &quiller::ViewModelBridge::changed, this,
                [this](const quiller::ViewModelChanges& changes) {
                    if (changes.contains(quiller::QuillerViewModelField::isLoadingWorkspace) &&
                        !m_app.viewModel().isLoadingWorkspace())
                        loaded();
                });
    }

    // The backing store is flushed in the same turn as the paint, so a zero
    // timer from the paint event fires once the frame is on the screen.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QTimer::singleShot(0, this, [this] {
                std::printf("first-paint-ns %lld\n", realtimeNanoseconds());
                std::fflush(stdout);
                settleWhenDone();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void loaded() {
        if (m_loaded)
            return;
        m_loaded = true;
        std::printf("loaded-ns %lld\n", realtimeNanoseconds());
        std::fflush(stdout);
        settleWhenDone();
    }

    // Both the paint's timer and the load may find the other done: the idle
    // figures are taken once.
    void settleWhenDone() {
        if (!m_painted || !m_loaded || m_settling)
            return;
        m_settling = true;
        QTimer::singleShot(1000, this, [] {
            std::printf("rss-kb %ld\npeak-kb %ld\n", statusKilobytes("VmRSS"),
                        statusKilobytes("VmHWM"));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
    }

    quiller::QuillerApp& m_app;
    bool m_painted = false;
    bool m_loaded = false;
    bool m_settling = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]).starts_with("--write-fixture")) {
        quiller::bench::writeStudioFixture(std::string_view(argv[1]) == "--write-fixture=large"
                                               ? quiller::bench::largeStudio
                                               : quiller::bench::sampleStudio);
        return 0;
    }
    std::unique_ptr<StartWatcher> watcher;
    const int status =
        quiller::runQuillerApplication(argc, argv, [&watcher](quiller::QuillerApp& app) {
            watcher = std::make_unique<StartWatcher>(app);
        });
    return status;
}
