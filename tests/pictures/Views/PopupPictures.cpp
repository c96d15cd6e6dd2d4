// Pictures of the popups the screens open: the sidebar's and the history
// rows' context menus, the history method filter's list and the URL bar's
// method list, each as it opens over its screen, in the application's style
// with no dressing of its own.

#include "QuillerApp/Views/History/RequestHistoryTimelineView.h"
#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "QuillerApp/Views/Workbench/APIClientWorkbenchView.h"
#include "QuillerApp/Views/Workbench/CollectionSidebar.h"
#include "pictures/PictureRegistry.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPixmap>
#include <QVBoxLayout>
#include <chrono>
#include <memory>

namespace quiller::pictures {
namespace {

// The screen over the ground, with the bridge it observes the view model
// through, kept alive by the ground.
template <class Screen> QWidget* addScreen(PictureContext& context, QWidget& ground) {
    auto* bridge = new ViewModelBridge(context.viewModel(), &ground);
    auto* layout = new QVBoxLayout(&ground);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new Screen(context.viewModel(), *bridge);
    layout->addWidget(screen);
    ground.resize(1280, 740);
    ground.setAttribute(Qt::WA_DontShowOnScreen);
    ground.show();
    QApplication::processEvents();
    return screen;
}

// A menu that a screen opened, taken from the screen so that it outlives it.
std::unique_ptr<QWidget> keptMenu(QMenu* menu) {
    if (!menu)
        return nullptr;
    menu->hide();
    menu->setAttribute(Qt::WA_DeleteOnClose, false);
    menu->setParent(nullptr, menu->windowFlags());
    menu->resize(menu->sizeHint());
    return std::unique_ptr<QWidget>(menu);
}

void fillHistory(QuillerViewModel& model) {
    RequestHistoryEntry entry;
    entry.requestName = "List Users";
    entry.method = TarnHTTPMethod::get;
    entry.sanitizedURL = "https://api.example.com/v1/users";
    entry.statusCode = 200;
    entry.durationMs = 84.4;
    entry.responseBytes = 1536;
    entry.timestamp = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));
    entry.requestSnapshot.url = entry.sanitizedURL;
    model.setExecutionHistory({entry});
}

QUILLER_PICTURE("popups/sidebar-request-menu", [](PictureContext& context) {
    QWidget ground;
    addScreen<APIClientWorkbenchView>(context, ground);
    auto* sidebar = ground.findChild<workbench::CollectionSidebar*>();
    return keptMenu(sidebar ? sidebar->contextMenuFor(1) : nullptr);
});

QUILLER_PICTURE("popups/history-row-menu", [](PictureContext& context) {
    fillHistory(context.viewModel());
    QWidget ground;
    addScreen<RequestHistoryTimelineView>(context, ground);
    // The method filter's list opens first: the menu stays dark after it.
    static_cast<void>(
        openComboList(ground.findChild<QComboBox*>(QStringLiteral("historyMethodPicker"))));
    auto* list = ground.findChild<QListView*>(QStringLiteral("historyList"));
    emit list->customContextMenuRequested(list->visualRect(list->model()->index(0, 0)).center());
    auto menu = keptMenu(ground.findChild<QMenu*>(QStringLiteral("historyRowMenu")));
    if (menu)
        static_cast<QMenu*>(menu.get())
            ->setActiveAction(menu->findChild<QAction*>(QStringLiteral("historyRowCopyURL")));
    return menu;
});

QUILLER_PICTURE("popups/history-method-filter-list", [](PictureContext& context) {
    fillHistory(context.viewModel());
    QWidget ground;
    addScreen<RequestHistoryTimelineView>(context, ground);
    return openComboList(ground.findChild<QComboBox*>(QStringLiteral("historyMethodPicker")));
});

QUILLER_PICTURE("popups/url-method-list", [](PictureContext& context) {
    QWidget ground;
    addScreen<APIClientWorkbenchView>(context, ground);
    return openComboList(ground.findChild<QComboBox*>(QStringLiteral("methodPicker")));
});

} // namespace
} // namespace quiller::pictures
