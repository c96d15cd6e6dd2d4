#include "QuillerApp/App/QuillerApp.h"

#include "QuillerApp/App/QuillerCommandMenu.h"
#include "QuillerApp/App/QuillerStudioWindow.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/Views/GraphQL/GraphQLSchemaExplorerDrawer.h"
#include "QuillerApp/Views/Shared/ViewColours.h"
#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "QuillerApp/Views/Shell/MainQuillerStudioView.h"
#include "QuillerApp/Views/Shell/MenuBarQuillerPopoverView.h"
#include "QuillerApp/Views/Workbench/APIClientWorkbenchView.h"
#include "QuillerCore/Services/CollectionRunnerService.h"
#include "QuillerCore/Services/HTTPAndSSEClientService.h"
#include "TarnKit/Base/BuildInfo.h"
#include "TarnKit/Base/Memory.h"
#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Design/Chrome/TarnAppActivationDelegate.h"
#include "TarnKit/Design/Chrome/TarnAppMenuController.h"
#include "TarnKit/Design/Foundation/TarnSymbols.h"
#include "TarnKit/Design/Glass/TarnGlassControls.h"
#include "TarnKit/Design/Sheets/TarnFeedbackSheet.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "TarnKit/PlatformQt/QtMainExecutor.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <string>

namespace quiller {
namespace {

using Field = QuillerViewModelField;

// Where a popover of `size` goes for a tray icon at `icon`: under the icon
// when it sits in the upper half of its screen, over it otherwise, kept on
// the screen.
QPoint popoverPosition(const QRect& icon, const QSize& size) {
    const QScreen* screen = QGuiApplication::screenAt(icon.center());
    const QRect available = screen ? screen->availableGeometry() : QRect(icon.topLeft(), size);
    int x = icon.center().x() - size.width() / 2;
    int y = icon.center().y() < available.center().y() ? icon.y() + icon.height() + 4
                                                       : icon.y() - size.height() - 4;
    x = std::clamp(x, available.x(),
                   std::max(available.x(), available.x() + available.width() - size.width()));
    y = std::clamp(y, available.y(),
                   std::max(available.y(), available.y() + available.height() - size.height()));
    return {x, y};
}

// The question at quit, as a modal message box over the studio window; not
// put when a termination signal quits and nothing would be lost.
class MessageBoxQuitQuestion final : public QuitQuestionPort {
public:
    MessageBoxQuitQuestion(std::function<QWidget*()> parent, std::function<bool()> bySignal)
        : m_parent(std::move(parent)), m_bySignal(std::move(bySignal)) {}

    bool keepOpen(const Question& question) override {
        if (!question.lossPossible && m_bySignal())
            return false;
        QMessageBox box(QMessageBox::Warning, QString::fromUtf8(tarn::buildinfo::productName),
                        tarn::qt::toQString(question.message), QMessageBox::NoButton, m_parent());
        box.setObjectName(QStringLiteral("quitQuestion"));
        QPushButton* keep =
            box.addButton(tarn::qt::toQString(question.keepOpenLabel), QMessageBox::RejectRole);
        box.addButton(tarn::qt::toQString(question.quitLabel), QMessageBox::DestructiveRole);
        box.setDefaultButton(keep);
        box.setEscapeButton(keep);
        box.exec();
        return box.clickedButton() == keep;
    }

private:
    std::function<QWidget*()> m_parent;
    std::function<bool()> m_bySignal;
};

} // namespace

QuillerApp::QuillerApp(const PortsFactory& makePorts)
    : m_delegate(std::make_unique<tarn::TarnAppActivationDelegate>()),
      m_main(std::make_shared<tarn::QtMainExecutor>()),
      m_background(std::make_shared<tarn::ThreadBackgroundExecutor>()) {
    // Loaded while the window is built, so that the first HTTPS request does
    // not load it inside its timed TLS phase, and the first load benchmark
    // does not start and set up the threads it sends on inside its timed run.
    auto warmUpEnded = std::make_shared<std::promise<void>>();
    m_warmUpEnded = warmUpEnded->get_future();
    m_warmUp = m_background->start([warmUpEnded](std::stop_token stop) {
        HTTPAndSSEClientService::prepareTrustStore(stop);
        if (!stop.stop_requested())
            CollectionRunnerService::prepareLoadBenchmark();
        warmUpEnded->set_value();
    });
    QuillerViewModelPorts modelPorts = makePorts(m_main, m_background);
    if (!modelPorts.quitQuestion)
        modelPorts.quitQuestion = std::make_shared<MessageBoxQuitQuestion>(
            [this] { return m_window.get(); }, [this] { return m_quitBySignal; });
    m_model = std::make_unique<QuillerViewModel>(std::move(modelPorts));
    m_bridge = std::make_unique<ViewModelBridge>(*m_model);
    // The workbench hosts the schema explorer; it lives in its own files.
    APIClientWorkbenchView::setGraphQLDrawerFactory(
        [](QuillerViewModel& model, ViewModelBridge& bridge, QWidget* parent) -> QWidget* {
            return new GraphQLSchemaExplorerDrawer(model, bridge, parent);
        });
    m_window = std::make_unique<QuillerStudioWindow>(*m_model, *m_bridge);
    m_commandMenu = new QuillerCommandMenu(*m_model, *m_bridge, m_window.get());

    tarn::TarnMainMenuDescription description;
    description.appName = "Quiller";
    description.language = [this] { return m_model->language(); };
    description.closeWindowKeyEquivalent = "w";
    description.openFeedback = [this](const std::string& appName,
                                      const tarn::TarnAppVersion& version,
                                      tarn::TarnLanguage language) {
        tarn::TarnFeedbackSheetPorts ports = tarn::TarnFeedbackSheetPorts::desktop();
        ports.main = m_main;
        ports.background = m_background;
        tarn::presentFeedbackSheet(appName, version, tarn::TarnProductPalette::deepIndigo, language,
                                   std::move(ports));
    };
    // Its keys (Quit, Hide, Minimize, Close Window) act from every window of
    // the application, the studio window, the feedback composer and the
    // version sheet included.
    m_appMenu = std::make_unique<tarn::TarnAppMenuController>(std::move(description));

    // The menus go into the desktop's global menu bar where it has one, the
    // command menu before Window; a menu bar inside the window would push the
    // header down.
    m_menuBar = new QMenuBar(m_window.get());
    for (QAction* menu : m_appMenu->mainMenu()->actions()) {
        if (menu == m_appMenu->windowsMenu()->menuAction())
            m_menuBar->addMenu(m_commandMenu->menu());
        m_menuBar->addAction(menu);
    }
    if (!m_menuBar->isNativeMenuBar()) {
        delete m_menuBar;
        m_menuBar = nullptr;
        // Without a global menu bar the tray's menu is the only one: the
        // application menu (About, Feedback, Quit) hangs from its end.
        const QList<QAction*> menus = m_appMenu->mainMenu()->actions();
        if (!menus.isEmpty()) {
            m_commandMenu->menu()->addSeparator();
            m_commandMenu->menu()->addAction(menus.front());
        }
    }

    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        m_tray->setIcon(tarn::symbolIcon("paperplane.fill", Qt::white, 22));
        m_tray->setContextMenu(m_commandMenu->menu());
        connect(m_tray.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        togglePopover();
                });
        connect(m_bridge.get(), &ViewModelBridge::changed, this,
                [this](const ViewModelChanges& changes) {
                    if (changes.containsAny({Field::isProxyRunning, Field::activeProxyPort}))
                        refreshTrayLabel();
                });
        refreshTrayLabel();
        m_tray->show();
    }
    // The tray's menu, and the application menu hanging from it, on the same
    // dark glass as the window.
    tarn::dressGlassMenu(m_commandMenu->menu(), studioAccent());
    // With neither a tray nor a global menu bar that menu would hang from
    // nothing on screen: the studio's header opens it instead.
    if (!m_menuBar && !m_tray)
        m_window->studioView()->showApplicationMenuButton(m_commandMenu->menu());

    // With a tray the application stays until Quit; without one, closing the
    // studio window ends it.
    QApplication::setQuitOnLastWindowClosed(!m_tray);

    // The load's garbage (the file's text, the pieces of its decoding) was
    // freed on the loading thread's heap, which keeps the pages otherwise;
    // given back once the screens have been rebuilt over the workspace.
    connect(m_bridge.get(), &ViewModelBridge::changed, this,
            [this](const ViewModelChanges& changes) {
                if (changes.contains(Field::isLoadingWorkspace) && !m_model->isLoadingWorkspace())
                    QTimer::singleShot(0, this, [] { tarn::memory::returnFreeMemory(); });
            });

    // Every way of quitting (Quit, the popover, the last window closed, a
    // termination signal) sends the application a quit event first.
    qApp->installEventFilter(this);

    m_reopenObserver = tarn::NotificationCenter::defaultCenter().addObserver(
        tarn::TarnAppActivationDelegate::reopenStudioWindowNotificationName(),
        [this](const tarn::Notification&) {
            QMetaObject::invokeMethod(
                this, [this] { openStudio(); }, Qt::QueuedConnection);
        });
}

bool QuillerApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched != qApp || event->type() != QEvent::Quit)
        return false;
    // A second quit while the question is open waits for its answer.
    if (m_askingToQuit)
        return true;
    m_askingToQuit = true;
    const bool mayQuit = m_model->mayQuit();
    m_askingToQuit = false;
    if (mayQuit)
        return false;
    // The person stayed: a later quit is theirs.
    m_quitBySignal = false;
    // The person stays to free space: the window that quitting closed comes
    // back.
    event->ignore();
    openStudio();
    return true;
}

void QuillerApp::quitForTerminationSignal() {
    m_quitBySignal = true;
    QCoreApplication::quit();
}

QuillerApp::~QuillerApp() {
    qApp->removeEventFilter(this);
    // Stopped first, it ends while the windows close.
    m_warmUp.requestStop();
    tarn::NotificationCenter::defaultCenter().removeObserver(m_reopenObserver);
    delete m_popover;
    m_tray.reset();
    m_window.reset();
    m_appMenu.reset();
    m_bridge.reset();
    // Stops its jobs and writes the last saves.
    m_model.reset();
    (void)m_warmUpEnded.wait_for(warmUpPatience);
    // Quitting never waits for a job: one that has not ended a moment after
    // its stop (a service that ignores it) is left to end on its own. Results
    // posted back find nobody.
    m_background->leaveRunningJobs(quitPatience);
    m_background.reset();
    m_main.reset();
    m_delegate.reset();
}

void QuillerApp::openStudio() {
    // The studio window is the one main window: showing it never makes a second.
    m_window->show();
    m_window->activateWindow();
    tarn::TarnAppActivationDelegate::bringStudioWindowToFront();
}

void QuillerApp::togglePopover() {
    if (m_popover) {
        m_popover->close();
        return;
    }
    auto* popover = new QWidget(nullptr, Qt::Popup);
    popover->setObjectName(QStringLiteral("menuBarPopover"));
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popover);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new MenuBarQuillerPopoverView(*m_model, *m_bridge, [this] {
        if (m_popover)
            m_popover->close();
        openStudio();
    }));
    popover->adjustSize();
    const QRect icon = m_tray ? m_tray->geometry() : QRect();
    popover->move(popoverPosition(icon.isValid() ? icon : QRect(QCursor::pos(), QSize(1, 1)),
                                  popover->size()));
    m_popover = popover;
    popover->show();
}

void QuillerApp::refreshTrayLabel() {
    // The tray shows the symbol alone; the port the server listens on goes
    // into the icon's tool tip, as ":8787".
    m_tray->setToolTip(
        m_model->isProxyRunning()
            ? tarn::qt::toQString(":" + tarn::numbers::formatInteger(m_model->activeProxyPort()))
            : QString());
}

} // namespace quiller
