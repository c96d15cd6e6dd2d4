// Pictures of the studio: the window's view on every tab, with a toast, and
// the tray popover with the server stopped and running.

#include "QuillerApp/App/QuillerCommandMenu.h"
#include "QuillerApp/Views/GraphQL/GraphQLSchemaExplorerDrawer.h"
#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "QuillerApp/Views/Shell/MainQuillerStudioView.h"
#include "QuillerApp/Views/Shell/MenuBarQuillerPopoverView.h"
#include "QuillerApp/Views/Workbench/APIClientWorkbenchView.h"
#include "TarnKit/Design/Glass/TarnGlassControls.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/Utilities/TarnProductPalette.h"
#include "pictures/PictureRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QVBoxLayout>
#include <memory>
#include <string>

namespace quiller::pictures {
namespace {

// Holds the bridge its view observes the model through; the view goes first.
class Bridged final : public QWidget {
public:
    explicit Bridged(QuillerViewModel& model) : m_bridge(std::make_unique<ViewModelBridge>(model)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    ~Bridged() override {
        qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    }
    ViewModelBridge& bridge() { return *m_bridge; }
    void hold(QWidget* view) { layout()->addWidget(view); }

private:
    std::unique_ptr<ViewModelBridge> m_bridge;
};

QColor studioAccent() {
    return tarn::qColor(tarn::productpalette::accentColor(tarn::TarnProductPalette::deepIndigo));
}

// At the window's default size, or at its smallest: 1120 by 700, or what
// the screen's layout needs where that is more.
std::unique_ptr<QWidget> studioOver(QuillerViewModel& model, bool smallest = false) {
    auto holder = std::make_unique<Bridged>(model);
    holder->hold(new MainQuillerStudioView(model, holder->bridge(), studioAccent()));
    holder->resize(smallest ? QSize(1120, 700).expandedTo(holder->minimumSizeHint())
                            : QSize(1280, 800));
    return holder;
}

std::unique_ptr<QWidget> studio(PictureContext& context, QuillerTab tab, bool smallest = false) {
    QuillerViewModel& model = context.viewModel();
    model.setSelectedTab(tab);
    return studioOver(model, smallest);
}

void showDrawer(PictureContext& context) {
    APIClientWorkbenchView::setAnimationsEnabled(false);
    APIClientWorkbenchView::setGraphQLDrawerFactory(
        [](QuillerViewModel& model, ViewModelBridge& bridge, QWidget* parent) -> QWidget* {
            return new GraphQLSchemaExplorerDrawer(model, bridge, parent);
        });
    context.viewModel().setShowGraphQLSchemaExplorer(true);
}

std::unique_ptr<QWidget> popover(PictureContext& context, bool running) {
    QuillerViewModel& model = context.viewModel();
    if (running) {
        model.setIsProxyRunning(true);
        model.setActiveProxyPort(8787);
        HTTPResponseSnapshot response;
        response.method = TarnHTTPMethod::get;
        response.statusCode = 200;
        response.timing.totalMs = 143.9;
        model.setLatestResponse(response);
    }
    auto holder = std::make_unique<Bridged>(model);
    holder->hold(new MenuBarQuillerPopoverView(model, holder->bridge(), [] {}));
    return holder;
}

QUILLER_PICTURE("studio/loading-workspace",
                [](PictureContext& context) { return studioOver(context.loadingViewModel()); });

#define QUILLER_STUDIO_TAB_PICTURE(tab)                                                            \
    QUILLER_PICTURE("studio/tab-" #tab,                                                            \
                    [](PictureContext& context) { return studio(context, QuillerTab::tab); })
QUILLER_STUDIO_TAB_PICTURE(client);
QUILLER_STUDIO_TAB_PICTURE(history);
QUILLER_STUDIO_TAB_PICTURE(runner);
QUILLER_STUDIO_TAB_PICTURE(streaming);
QUILLER_STUDIO_TAB_PICTURE(mcp);
QUILLER_STUDIO_TAB_PICTURE(proxy);
QUILLER_STUDIO_TAB_PICTURE(environments);

// The schema explorer open beside both panes at the window's default size:
// all three stand whole.
QUILLER_PICTURE("studio/tab-client-graphql-drawer", [](PictureContext& context) {
    showDrawer(context);
    return studio(context, QuillerTab::client);
});

// The smallest window, with and without the drawer: every title and button
// text still whole.
QUILLER_PICTURE("studio/tab-client-smallest",
                [](PictureContext& context) { return studio(context, QuillerTab::client, true); });
QUILLER_PICTURE("studio/tab-client-graphql-drawer-smallest", [](PictureContext& context) {
    showDrawer(context);
    return studio(context, QuillerTab::client, true);
});

// The runner's results as the studio shows them, below its header.
QUILLER_PICTURE("studio/tab-runner-results", [](PictureContext& context) {
    fillRunnerResults(context.viewModel());
    return studio(context, QuillerTab::runner);
});

// The header's environment list, open, its chosen environment highlighted.
QUILLER_PICTURE("studio/environment-list", [](PictureContext& context) {
    const std::unique_ptr<QWidget> window = studio(context, QuillerTab::client);
    window->setAttribute(Qt::WA_DontShowOnScreen);
    window->show();
    QApplication::processEvents();
    return openComboList(window->findChild<QComboBox*>(QStringLiteral("environmentPicker")));
});

// The menu the tray shows (and the header's menu button, without a tray),
// on the window's dark glass, with the server running.
QUILLER_PICTURE("studio/tray-menu", [](PictureContext& context) {
    QuillerViewModel& model = context.viewModel();
    model.setIsProxyRunning(true);
    auto menu = std::make_unique<QMenu>();
    // The commands' window, kept (hidden) as long as the menu.
    auto* holder = new Bridged(model);
    holder->setParent(menu.get(), Qt::Window);
    auto* commands = new QuillerCommandMenu(model, holder->bridge(), holder);
    menu->addActions(commands->menu()->actions());
    QMenu* application = menu->addMenu(QStringLiteral("Quiller"));
    application->addAction(QString::fromStdString(tarn::tarnText(
        "Send Feedback & Ideas…", "Geri Bildirim & Fikir Gönder…", context.language)));
    tarn::dressGlassMenu(menu.get(), studioAccent());
    return menu;
});

QUILLER_PICTURE("studio/toast", [](PictureContext& context) {
    MainQuillerStudioView::setAnimationsEnabled(false);
    context.viewModel().showToast(context.language == tarn::TarnLanguage::tr
                                      ? "cURL komutu ayrıştırılamadı."
                                      : "Could not parse cURL command.",
                                  ToastKind::error);
    auto picture = studio(context, QuillerTab::client);
    MainQuillerStudioView::setAnimationsEnabled(true);
    return picture;
});

QUILLER_PICTURE("studio/popover-stopped",
                [](PictureContext& context) { return popover(context, false); });
QUILLER_PICTURE("studio/popover-running",
                [](PictureContext& context) { return popover(context, true); });

} // namespace
} // namespace quiller::pictures
