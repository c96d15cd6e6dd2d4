#include "PictureRegistry.h"

#include "TarnKit/Design/Glass/TarnGroundBackground.h"
#include "TarnKit/PlatformQt/QtMainExecutor.h"
#include "support/ViewModelFakes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace quiller::pictures {

namespace {

std::vector<Picture>& pictures() {
    static std::vector<Picture> all;
    return all;
}

} // namespace

bool registerPicture(std::string name, RenderFunction render) {
    auto& all = pictures();
    if (std::any_of(all.begin(), all.end(), [&](const Picture& p) { return p.name == name; }))
        throw std::logic_error("two pictures named " + name);
    const auto at =
        std::lower_bound(all.begin(), all.end(), name,
                         [](const Picture& p, const std::string& n) { return p.name < n; });
    all.insert(at, Picture{std::move(name), std::move(render)});
    return true;
}

std::unique_ptr<QWidget> groundedHost() {
    auto host = std::make_unique<QWidget>();
    new tarn::TarnGroundBackground(tarn::TarnProductPalette::deepIndigo, host.get());
    return host;
}

std::unique_ptr<QWidget> openComboList(QComboBox* box) {
    if (box == nullptr)
        return nullptr;
    box->showPopup();
    QApplication::processEvents();
    QWidget* popup = box->view()->window();
    QImage image(popup->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    popup->render(&image);
    box->hidePopup();
    auto still = std::make_unique<QLabel>();
    still->setPixmap(QPixmap::fromImage(image));
    still->resize(popup->size());
    return still;
}

const std::vector<Picture>& registeredPictures() {
    return pictures();
}

// The fakes of the view-model tests, answering like healthy services.
struct PictureContext::Fixture {
    std::shared_ptr<tarn::QtMainExecutor> main = std::make_shared<tarn::QtMainExecutor>();
    std::shared_ptr<tarn::testing::ManualBackgroundExecutor> background =
        std::make_shared<tarn::testing::ManualBackgroundExecutor>();
    tarn::testing::TemporaryFolder logFolder{"quiller-pictures-log"};
    tarn::TarnAppLogger logger{"Quiller", logFolder.path(), 1 << 20, 1, nullptr};
    std::unique_ptr<QuillerViewModel> viewModel;

    Fixture(tarn::TarnLanguage language, bool loading) {
        QuillerViewModelPorts ports;
        ports.main = main;
        ports.background = background;
        ports.clock = std::make_shared<testing::FakeClock>();
        ports.clipboard = std::make_shared<testing::FakeClipboard>();
        ports.filePanels = std::make_shared<testing::FakeFilePanels>();
        ports.launchAtLogin = std::make_shared<testing::FakeLaunchAtLogin>();
        ports.urlOpener = std::make_shared<testing::FakeURLOpener>();
        ports.workspaceStore = std::make_shared<testing::FakeWorkspaceStore>();
        ports.historyStore = std::make_shared<testing::FakeHistoryStore>();
        ports.requestExecution = std::make_shared<testing::FakeRequestExecution>();
        ports.collectionRunner = std::make_shared<testing::FakeCollectionRunner>();
        ports.mcpInspector = std::make_shared<testing::FakeMCPInspector>();
        ports.mockServer = std::make_shared<testing::FakeMockServer>();
        ports.webSocket = std::make_shared<testing::FakeWebSocket>();
        ports.logger = &logger;
        ports.language = language;
        // Its background executor never runs the read: the load never ends.
        ports.loadStoresInBackground = loading;
        viewModel = std::make_unique<QuillerViewModel>(std::move(ports));
    }
};

PictureContext::PictureContext(tarn::TarnLanguage pictureLanguage) : language(pictureLanguage) {}

PictureContext::~PictureContext() = default;

QuillerViewModel& PictureContext::viewModel() {
    if (!m_fixture)
        m_fixture = std::make_unique<Fixture>(language, false);
    return *m_fixture->viewModel;
}

QuillerViewModel& PictureContext::loadingViewModel() {
    if (!m_loadingFixture)
        m_loadingFixture = std::make_unique<Fixture>(language, true);
    return *m_loadingFixture->viewModel;
}

} // namespace quiller::pictures
