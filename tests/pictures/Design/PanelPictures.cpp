// Pictures of what Qt draws for the application in its glass style: a
// tooltip and the file panels (open, save, images), in the interface
// language, over a folder of fixed files.

#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/PlatformQt/QtFilePanels.h"
#include "pictures/PictureRegistry.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QToolTip>
#include <filesystem>
#include <fstream>
#include <memory>

namespace quiller::pictures {
namespace {

// A folder with the same few files on every run, so the panels' lists stay
// the same; removed when the program ends.
const std::filesystem::path& fixtureFolder() {
    static tarn::testing::TemporaryFolder folder{"quiller-pictures-panel"};
    static const bool filled = [] {
        std::filesystem::create_directories(folder.path() / "exports");
        for (const char* name : {"quiller.env", "staging.env", "petstore.json", "avatar.png"})
            std::ofstream(folder.path() / name) << "x";
        return true;
    }();
    static_cast<void>(filled);
    return folder.path();
}

// The panel the port just opened, taken over by the picture, once its list
// of the fixture folder has loaded.
std::unique_ptr<QWidget> openedPanel() {
    QFileDialog* panel = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String(tarn::QtFilePanels::dialogObjectName) &&
            window->isVisible())
            panel = qobject_cast<QFileDialog*>(window);
    if (!panel)
        return nullptr;
    panel->hide();
    panel->setAttribute(Qt::WA_DeleteOnClose, false);
    panel->setDirectory(QString::fromStdString(fixtureFolder().string()));
    auto* list = panel->findChild<QListView*>(QStringLiteral("listView"));
    QElapsedTimer waited;
    waited.start();
    while (list && list->model() && list->model()->rowCount(list->rootIndex()) < 5 &&
           waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    panel->resize(720, 440);
    return std::unique_ptr<QWidget>(panel);
}

QUILLER_PICTURE("panels/open-file", [](PictureContext& context) {
    tarn::QtFilePanels panels;
    panels.chooseFileToOpen(
        {tarn::tarnText("Import .env File", ".env Dosyası İçe Aktar", context.language), true},
        [](auto) {});
    return openedPanel();
});

QUILLER_PICTURE("panels/save-file", [](PictureContext& context) {
    tarn::QtFilePanels panels;
    panels.chooseFileToSave(
        {tarn::tarnText("Export .env File", ".env Dosyasını Dışa Aktar", context.language),
         "local.env", true},
        [](auto) {});
    return openedPanel();
});

QUILLER_PICTURE("panels/choose-images", [](PictureContext& context) {
    tarn::QtFilePanels::chooseImageFiles(
        nullptr, tarn::tarnText("Choose Image…", "Görsel Seç…", context.language), [](auto) {});
    return openedPanel();
});

// A tooltip as the pointer raises it, still at the pictures' scale.
QUILLER_PICTURE("panels/tooltip", [](PictureContext& context) {
    QToolTip::showText(QPoint(200, 200), QString::fromStdString(tarn::tarnText(
                                             "Refresh logs", "Logları yenile", context.language)));
    QApplication::processEvents();
    QWidget* tip = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel") && window->isVisible())
            tip = window;
    if (!tip)
        return std::unique_ptr<QWidget>();
    QImage image(tip->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    tip->render(&image);
    QToolTip::hideText();
    auto still = std::make_unique<QLabel>();
    still->setPixmap(QPixmap::fromImage(image));
    still->resize(tip->size());
    return std::unique_ptr<QWidget>(std::move(still));
});

} // namespace
} // namespace quiller::pictures
