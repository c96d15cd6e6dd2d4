// Every control of every screen and sheet answers a pointer: each picture of
// scripts/screenshots is shown as a window, in English and in Turkish, and
// every visible, enabled control in it is hit-tested at its centre through
// the window. A layout that covers a control, or lays it inside a widget that
// is transparent for the mouse, fails here and names the control.

#include "../pictures/PictureRegistry.h"
#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "support/EnvironmentScope.h"
#include "support/PointerInput.h"
#include "support/TemporaryFolder.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>

namespace quiller {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The sweep itself: it must see the faults it exists for.
TEST(PointerReach, FindsCoveredAndTransparentlyWrappedControls) {
    QWidget window;
    window.resize(300, 300);
    auto* reachable = new QPushButton(QStringLiteral("Reachable"), &window);
    reachable->setObjectName(QStringLiteral("reachable"));
    reachable->setGeometry(10, 10, 100, 30);

    auto* covered = new QPushButton(QStringLiteral("Covered"), &window);
    covered->setObjectName(QStringLiteral("covered"));
    covered->setGeometry(10, 60, 100, 30);
    auto* cover = new QWidget(&window);
    cover->setObjectName(QStringLiteral("cover"));
    cover->setGeometry(0, 50, 200, 50);
    cover->raise();

    // A backdrop that lets clicks through also hides its children from them.
    auto* transparent = new QWidget(&window);
    transparent->setGeometry(0, 120, 200, 60);
    transparent->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* wrapped = new QPushButton(QStringLiteral("Wrapped"), transparent);
    wrapped->setObjectName(QStringLiteral("wrapped"));
    wrapped->setGeometry(10, 10, 100, 30);

    // Scrolled out of view: nobody can point at it, and it is no fault.
    auto* scroll = new QScrollArea(&window);
    scroll->setGeometry(0, 200, 200, 60);
    auto* content = new QWidget;
    content->resize(180, 400);
    auto* below = new QPushButton(QStringLiteral("Below"), content);
    below->setGeometry(10, 300, 100, 30);
    scroll->setWidget(content);

    const auto faults = tarn::testing::controlsOutOfPointerReach(&window);
    EXPECT_THAT(faults,
                ElementsAre(HasSubstr("\"covered\" in QWidget is covered by QWidget \"cover\""),
                            HasSubstr("\"wrapped\"")));

    // The click helper refuses the covered button and presses the reachable one.
    int presses = 0;
    QObject::connect(reachable, &QPushButton::clicked, [&] { ++presses; });
    QObject::connect(covered, &QPushButton::clicked, [&] { ++presses; });
    tarn::testing::clickThroughWindow(reachable);
    EXPECT_EQ(presses, 1);
    static QPushButton* unreachable = nullptr;
    unreachable = covered;
    EXPECT_NONFATAL_FAILURE(tarn::testing::clickThroughWindow(unreachable),
                            "the press goes to QWidget \"cover\"");
    EXPECT_EQ(presses, 1);
}

// The other helpers act as a person does: a row chosen from an opened combo
// box, an item clicked in a menu, characters and a shortcut typed into the
// focused window.
TEST(PointerInput, ChoosesTypesAndPressesShortcutsThroughTheWindow) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* box = new QComboBox(&window);
    box->addItems({QStringLiteral("GET"), QStringLiteral("POST"), QStringLiteral("PUT")});
    auto* field = new QLineEdit(&window);
    layout->addWidget(box);
    layout->addWidget(field);
    auto* shortcut = new QAction(&window);
    shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    window.addAction(shortcut);
    window.resize(240, 120);
    std::vector<int> activated;
    QObject::connect(box, &QComboBox::activated, [&](int row) { activated.push_back(row); });
    int shortcuts = 0;
    QObject::connect(shortcut, &QAction::triggered, [&] { ++shortcuts; });

    tarn::testing::chooseInComboBox(box, 2);
    EXPECT_EQ(activated, std::vector<int>{2});
    EXPECT_EQ(box->currentIndex(), 2);
    EXPECT_FALSE(box->view()->isVisible());

    tarn::testing::focusInWindow(field);
    tarn::testing::typeInFocusedWindow(QStringLiteral("Gül şğ"));
    EXPECT_EQ(field->text(), QStringLiteral("Gül şğ"));
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(shortcuts, 1);

    QMenu menu;
    QAction* first = menu.addAction(QStringLiteral("First"));
    QAction* second = menu.addAction(QStringLiteral("Second"));
    int firsts = 0;
    int seconds = 0;
    QObject::connect(first, &QAction::triggered, [&] { ++firsts; });
    QObject::connect(second, &QAction::triggered, [&] { ++seconds; });
    tarn::testing::chooseInMenu(&menu, second);
    EXPECT_EQ(firsts, 0);
    EXPECT_EQ(seconds, 1);
    EXPECT_FALSE(menu.isVisible());
}

struct PictureCase {
    std::string picture;
    tarn::TarnLanguage language;
};

// Named in a failure by picture and language, not by bytes.
void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.picture << " (" << tarn::rawValue(c.language) << ")";
}

std::vector<PictureCase> everyPictureInBothLanguages() {
    std::vector<PictureCase> cases;
    for (const tarn::TarnLanguage language : {tarn::TarnLanguage::en, tarn::TarnLanguage::tr})
        for (const pictures::Picture& picture : pictures::registeredPictures())
            cases.push_back({picture.name, language});
    return cases;
}

class EveryScreenAndSheet : public ::testing::TestWithParam<PictureCase> {
protected:
    // The language preference is stored: keep it out of the user's folders.
    static void SetUpTestSuite() {
        home = std::make_unique<tarn::testing::TemporaryFolder>("quiller-pointer-reach");
        environment = std::make_unique<tarn::testing::EnvironmentScope>();
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment->set(variable, (home->path() / variable).string());
    }
    static void TearDownTestSuite() {
        environment.reset();
        home.reset();
    }

    static inline std::unique_ptr<tarn::testing::TemporaryFolder> home;
    static inline std::unique_ptr<tarn::testing::EnvironmentScope> environment;
};

TEST_P(EveryScreenAndSheet, AnswersThePointerOnEveryControl) {
    const PictureCase& c = GetParam();
    tarn::language::setCurrent(c.language);
    const pictures::Picture* picture = nullptr;
    for (const pictures::Picture& entry : pictures::registeredPictures())
        if (entry.name == c.picture)
            picture = &entry;
    ASSERT_NE(picture, nullptr);

    pictures::PictureContext context(c.language);
    std::unique_ptr<QWidget> widget = picture->render(context);
    ASSERT_NE(widget, nullptr);
    // Shown at the size its picture is taken at.
    if (widget->size() == QSize(640, 480) || widget->size().isEmpty())
        widget->resize(widget->sizeHint().expandedTo(QSize(16, 16)));
    EXPECT_THAT(tarn::testing::controlsOutOfPointerReach(widget.get()), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Pictures, EveryScreenAndSheet,
                         ::testing::ValuesIn(everyPictureInBothLanguages()),
                         [](const ::testing::TestParamInfo<PictureCase>& param) {
                             return pictures::testNameOf(
                                 param.param.picture + "_" +
                                 std::string(tarn::rawValue(param.param.language)));
                         });

} // namespace
} // namespace quiller
