#include "QuillerApp/App/QuillerApplication.h"

#include "QuillerApp/App/QuillerApp.h"
#include "QuillerApp/ViewModels/RealPorts.h"
#include "QuillerApp/Views/Shared/ViewColours.h"
#include "QuillerCore/Services/QuillerWorkspaceStore.h"
#include "TarnKit/Base/BuildInfo.h"
#include "TarnKit/Base/Memory.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Concurrency/Executors.h"
#include "TarnKit/Design/Chrome/TarnAppActivationDelegate.h"
#include "TarnKit/Design/Glass/TarnGlassStyle.h"
#include "TarnKit/IO/FolderLock.h"
#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/Net/TLSTrust.h"
#include "TarnKit/PlatformQt/QtClipboard.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "TarnKit/PlatformQt/QtFilePanels.h"
#include "TarnKit/PlatformQt/QtStandardTexts.h"
#include "TarnKit/PlatformQt/QtURLOpener.h"
#include "TarnKit/PlatformQt/TarnSingleInstance.h"
#include "TarnKit/Suite/SuiteLaunchActivation.h"
#include "TarnKit/Utilities/TarnAppLogger.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

namespace quiller {
namespace {

int signalPipe[2] = {-1, -1};
// What a termination signal does once it reaches the event loop; the
// application object's own quit while there is one.
std::function<void()> onTerminationSignal = [] { QCoreApplication::quit(); };

extern "C" void quitSignalHandler(int) {
    const char byte = 1;
    // Only async-signal-safe calls here; a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM (the session ending) and SIGINT quit through the event loop, as the
// Quit command does, instead of killing the process mid-save.
void quitOnTerminationSignals(QObject* context) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char buffer[16];
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        onTerminationSignal();
    });
    struct sigaction action {};
    action.sa_handler = quitSignalHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

// The lock that makes this process the one writer of its data folder; held
// until the process ends.
constexpr std::string_view kDataLockName = "instance.lock";

// Another desktop session of the user runs Quiller on this data folder, out
// of reach of a hand-over (the single instance is per session): say so and
// end, having written nothing. Returns the exit status.
int endAsSecondWriter(const std::filesystem::path& folder) {
    const std::string message = tarn::tarnText(
        "Quiller is already open on the data folder \"" + folder.string() +
            "\" in another desktop session. Quit it there to use Quiller here.",
        "Quiller, \"" + folder.string() +
            "\" veri klasöründe başka bir masaüstü oturumunda zaten açık. Burada kullanmak "
            "için oradaki Quiller'dan çıkın.",
        tarn::language::current());
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    // In the event loop, so that SIGTERM ends it as it ends a run.
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(tarn::buildinfo::productName),
                    QString::fromStdString(message), QMessageBox::Ok);
    QObject::connect(&box, &QMessageBox::finished, qApp, &QCoreApplication::quit);
    box.show();
    QApplication::exec();
    return 1;
}

// The workspace's folder with its links resolved, so that two launches that
// reach it by different paths find one another.
std::filesystem::path dataFolderOfThisRun() {
    const std::filesystem::path folder = QuillerWorkspaceStore::defaultDirectory();
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    return error ? folder : resolved;
}

} // namespace

int runQuillerApplication(int argc, char** argv, const std::function<void(QuillerApp&)>& started) {
    // Before anything uses the TLS library: only its first use decides.
    tarn::TLSTrust::keepLibraryStateUntilExit();
    // Before Qt starts any thread: taking the wish edits the environment.
    const tarn::SuiteLaunchActivation activation = tarn::suitelaunch::takeLaunchActivation();
    // Large response bodies and their documents grow without copying.
    tarn::memory::keepLargeAllocationsMapped();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(tarn::buildinfo::productName));
    QApplication::setApplicationVersion(QString::fromUtf8(tarn::buildinfo::version));
    QApplication::setDesktopFileName(QString::fromUtf8(tarn::buildinfo::bundleIdentifier));
    // Before the first window: every menu, list, tooltip and panel is dark.
    tarn::installGlassStyle(studioAccent());
    // Qt's own panels and buttons speak the interface language too.
    new tarn::QtStandardTexts(tarn::language::current(), &application);
    quitOnTerminationSignals(&application);

    // The data folder decides which running instance a launch may hand over
    // to: one on another folder (another HOME) shows other data. Where it
    // cannot be found (no home) the stores fail and say so later.
    std::optional<std::filesystem::path> folder;
    try {
        folder = dataFolderOfThisRun();
    } catch (const tarn::PlatformError& error) {
        std::fprintf(stderr, "Quiller: %s\n", error.what());
    }
    // A second launch on the same folder hands over to the running instance
    // and ends.
    tarn::TarnSingleInstance instance(tarn::TarnSingleInstance::defaultServerName(
        QProcessEnvironment::systemEnvironment(),
        folder ? tarn::qt::pathToQString(*folder) : QString()));
    if (instance.claim() == tarn::TarnSingleInstance::Claim::reopenedRunningInstance)
        return 0;
    // Before anything reads or writes the data folder. Where no lock can be
    // had at all (a folder we may not write), the stores fail and say so;
    // there is nothing to keep apart.
    std::optional<tarn::FolderLock> dataLock;
    if (folder) {
        try {
            dataLock = tarn::FolderLock::tryAcquire(*folder, kDataLockName);
            if (!dataLock)
                return endAsSecondWriter(*folder);
        } catch (const tarn::PlatformError& error) {
            std::fprintf(stderr, "Quiller: %s\n", error.what());
        }
    }

    int status = 0;
    {
        QuillerApp app([](std::shared_ptr<tarn::MainExecutor> main,
                          std::shared_ptr<tarn::BackgroundExecutor> background) {
            QuillerViewModelPorts ports = makeRealPorts(
                std::move(main), std::move(background), std::make_shared<tarn::QtClipboard>(),
                std::make_shared<tarn::QtFilePanels>(), std::make_shared<tarn::QtURLOpener>());
            // The window shows at once whatever the files' size; the
            // workspace lands behind it.
            ports.loadStoresInBackground = true;
            return ports;
        });
        QObject::connect(&instance, &tarn::TarnSingleInstance::reopenRequested,
                         &app.activationDelegate(), &tarn::TarnAppActivationDelegate::handleReopen);
        // A sibling that started us for a background command keeps the studio
        // window hidden until a reopen or the tray asks for it.
        if (activation == tarn::SuiteLaunchActivation::front)
            app.openStudio();
        QTimer::singleShot(0, &app.activationDelegate(), [&app, activation] {
            app.activationDelegate().applicationDidFinishLaunching(activation);
        });
        if (started)
            started(app);
        onTerminationSignal = [&app] { app.quitForTerminationSignal(); };
        status = QApplication::exec();
        onTerminationSignal = [] { QCoreApplication::quit(); };
    }
    // Past this point the workspace and history are written. A job that
    // ignored its stop may still run inside a library; static destructors and
    // the libraries' exit handlers would free what it uses, so the process
    // ends without them.
    if (const std::size_t running = tarn::ThreadBackgroundExecutor::waitForLeftJobs({});
        running > 0) {
        tarn::TarnAppLogger::shared(tarn::buildinfo::productName)
            .warn(tarn::numbers::formatInteger(static_cast<long long>(running)) +
                      " background job(s) still running at quit; ending without the exit "
                      "clean-up",
                  "lifecycle");
        std::fflush(nullptr);
        std::quick_exit(status);
    }
    return status;
}

} // namespace quiller
