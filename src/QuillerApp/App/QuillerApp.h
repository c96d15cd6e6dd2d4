#pragma once

// The application object: owns the executors, the one view model for the
// whole run, its bridge, the studio window with the "Quiller" command menu,
// and - where the desktop has a system tray - the tray icon with its popover.
// It holds no logic of its own beyond opening and fronting the studio window.
//
// Ending: the destructor stops the start-up warm-up, closes the windows,
// then destroys the view model (which stops its jobs and writes the last
// saves), waits for the warm-up (warmUpPatience at most: it ends at its next
// step), then for the background executor, which stops every send, stream,
// run and benchmark still in flight through its stop token and waits for them
// for quitPatience at most; a transfer ends within 100 ms of its stop, and a
// job that ignores its stop is left running on its own thread rather than
// holding the process (the process entry then ends without its exit
// clean-up, see tarn::ThreadBackgroundExecutor::waitForLeftJobs).
//
// Threads: the GUI thread, after the QApplication exists.

#include "QuillerApp/ViewModels/QuillerViewModelPorts.h"
#include "TarnKit/Platform/NotificationCenter.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

class QMenuBar;
class QSystemTrayIcon;
class QWidget;

namespace tarn {
class QtMainExecutor;
class TarnAppActivationDelegate;
class TarnAppMenuController;
class ThreadBackgroundExecutor;
} // namespace tarn

namespace quiller {

class QuillerCommandMenu;
class QuillerStudioWindow;
class QuillerViewModel;
class ViewModelBridge;

class QuillerApp final : public QObject {
    Q_OBJECT
public:
    // Makes the view model's ports around the application's executors.
    using PortsFactory = std::function<QuillerViewModelPorts(
        std::shared_ptr<tarn::MainExecutor>, std::shared_ptr<tarn::BackgroundExecutor>)>;

    static constexpr std::chrono::milliseconds quitPatience{300};
    // The warm-up runs inside the TLS library, whose state the process's exit
    // would free under it: it is waited for rather than left, as long as a
    // loaded machine takes for one of its steps.
    static constexpr std::chrono::milliseconds warmUpPatience{2000};

    // Builds everything; shows nothing yet (see openStudio).
    explicit QuillerApp(const PortsFactory& makePorts);
    ~QuillerApp() override;

    tarn::TarnAppActivationDelegate& activationDelegate() const { return *m_delegate; }
    QuillerViewModel& viewModel() const { return *m_model; }
    ViewModelBridge& bridge() const { return *m_bridge; }
    QuillerStudioWindow& studioWindow() const { return *m_window; }
    QuillerCommandMenu& commandMenu() const { return *m_commandMenu; }
    QSystemTrayIcon* trayIcon() const { return m_tray.get(); }
    // The popover while it is open.
    QWidget* popover() const { return m_popover; }

    // The open-studio sequence, run at a reopen and by the popover's "Open
    // Studio": shows the studio window, restores it from the dock, raises it
    // and activates it.
    void openStudio();
    // A termination signal (the session ends, a service manager stops us):
    // quits as Quit does, except that the question at quit is not put when
    // quitting loses nothing - nobody may be there to answer it.
    void quitForTerminationSignal();
    // Opens the popover at the tray icon (at the pointer where the icon's
    // place is unknown), or closes it when it is open. A fresh popover each
    // time, as it follows the view model only while it is shown.
    void togglePopover();

protected:
    // Asks the view model before the application quits (see
    // QuillerViewModel::mayQuit), and keeps it open when the person says so.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshTrayLabel();

    // Made before the first window: it keeps the windows' creation order.
    std::unique_ptr<tarn::TarnAppActivationDelegate> m_delegate;
    std::shared_ptr<tarn::QtMainExecutor> m_main;
    std::shared_ptr<tarn::ThreadBackgroundExecutor> m_background;
    tarn::BackgroundTask m_warmUp;
    std::future<void> m_warmUpEnded;
    std::unique_ptr<QuillerViewModel> m_model;
    std::unique_ptr<ViewModelBridge> m_bridge;
    std::unique_ptr<QuillerStudioWindow> m_window;
    QuillerCommandMenu* m_commandMenu = nullptr;
    // The suite's application, Edit and Window menus; its feedback item opens
    // the feedback composer.
    std::unique_ptr<tarn::TarnAppMenuController> m_appMenu;
    QMenuBar* m_menuBar = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QPointer<QWidget> m_popover;
    tarn::NotificationCenter::ObserverToken m_reopenObserver{};
    bool m_askingToQuit = false;
    // The quit under way came from a termination signal.
    bool m_quitBySignal = false;
};

} // namespace quiller
