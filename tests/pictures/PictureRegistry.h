#pragma once

// The pictures that scripts/screenshots renders: every screen, sheet and
// notable widget, in English and Turkish, offscreen, to PNG files.
//
// Adding a picture is one registration in any .cpp file under tests/pictures
// (every file there is compiled into the program):
//
//     QUILLER_PICTURE("design/toast-error", [](quiller::pictures::PictureContext& context) {
//         auto toast = std::make_unique<TarnToastBanner>(...context.language...);
//         return toast;                      // grabbed at its size hint,
//     });                                    // or at the size it was given
//
// The name is the file's path below the language folder ("design/toast-error"
// is written as <folder>/en/design/toast-error.png). A render function builds
// its widget from the context's language and, for views, over the context's
// fixture view model, which holds the same workspace on every run.
//
// Threads: the GUI thread.

#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "TarnKit/Localization/TarnLanguage.h"

#include <QColor>
#include <QComboBox>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quiller::pictures {

class PictureContext {
public:
    explicit PictureContext(tarn::TarnLanguage language);
    ~PictureContext();

    // The language the picture is drawn in; also the suite's current language.
    const tarn::TarnLanguage language;
    // The backdrop behind widgets that are translucent.
    QColor background = QColor::fromRgb(0x1c, 0x1f, 0x26);

    // A view model over fakes, made at first use: the built-in workspace with
    // its fixed identifiers, no history, nothing running, the context's language.
    QuillerViewModel& viewModel();
    // The same while its workspace is still loading, as it stays.
    QuillerViewModel& loadingViewModel();

private:
    struct Fixture;
    std::unique_ptr<Fixture> m_fixture;
    std::unique_ptr<Fixture> m_loadingFixture;
};

using RenderFunction = std::function<std::unique_ptr<QWidget>(PictureContext&)>;

struct Picture {
    std::string name;
    RenderFunction render;
};

// An empty widget with the product's ground behind whatever is laid into it,
// as the screens and sheets stand on it.
std::unique_ptr<QWidget> groundedHost();

// The open list of a combo box, as drawn on the screen: its popup window is
// the box's, so the picture is a still of it at the pictures' scale.
std::unique_ptr<QWidget> openComboList(QComboBox* box);

// Five results of a collection run (successes, a redirect, a failure) and a
// benchmark report, as the runner screen shows them.
void fillRunnerResults(QuillerViewModel& model);

// Every registered picture, sorted by name.
const std::vector<Picture>& registeredPictures();

// `name` with every character but letters and digits made "_", as a test
// named after a picture must be ("studio/tab-client" gives "studio_tab_client").
inline std::string testNameOf(std::string name) {
    for (char& character : name)
        if (!((character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
              (character >= '0' && character <= '9')))
            character = '_';
    return name;
}

// Used by QUILLER_PICTURE; returns true so it can initialise a static.
bool registerPicture(std::string name, RenderFunction render);

} // namespace quiller::pictures

#define QUILLER_PICTURE_JOIN2(a, b) a##b
#define QUILLER_PICTURE_JOIN(a, b) QUILLER_PICTURE_JOIN2(a, b)
#define QUILLER_PICTURE(name, ...)                                                                 \
    static const bool QUILLER_PICTURE_JOIN(quillerPicture, __LINE__) =                             \
        ::quiller::pictures::registerPicture(name, __VA_ARGS__)
