// Every screen and sheet of the studio window holding the long texts users
// really have (a JWT, an OAuth callback URL, a generated path: 2,000
// characters without a blank) keeps each of its controls inside the window
// and within a pointer's reach, at the window's default size and at its
// smallest, in English and in Turkish. On an X display of its own, with the
// animations as shipped: the window's size is what a window manager and the
// layout's need make of it.

#include "QuillerApp/App/QuillerStudioWindow.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/Views/Shell/MainQuillerStudioView.h"
#include "QuillerApp/Views/Workbench/APIClientWorkbenchView.h"
#include "support/PointerInput.h"
#include "support/QtViewModelTest.h"
#include "support/XcbOnly.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <chrono>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quiller {
namespace {

using ::testing::IsEmpty;

// A text of `length` characters with no blank, as tokens and generated
// paths are: letters, digits, "-" and "_", never repeating a short pattern a
// layout could break at.
std::string unbroken(std::size_t length, char seed) {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string text;
    text.reserve(length);
    std::size_t state = static_cast<unsigned char>(seed);
    while (text.size() < length) {
        state = state * 1103515245U + 12345U;
        text.push_back(alphabet[(state >> 16) % alphabet.size()]);
    }
    return text;
}

constexpr std::size_t longLength = 2000;

std::string longURL(char seed) {
    const std::string base = "https://api.example.com/v1/callback?state=";
    return base + unbroken(longLength - base.size(), seed);
}
std::string longPath(char seed) {
    const std::string base = "/api/v1/users/12345/orders/";
    return base + unbroken(longLength - base.size(), seed);
}

// Brings `control` into view in each scroll area it lies in, from the
// outermost in, by scrolling vertically only: a person can scroll a page
// down to a row, but a page without a horizontal scroll bar offers no way to
// a control beyond its right edge.
void scrollIntoView(QWidget* control) {
    std::vector<QScrollArea*> areas;
    for (QWidget* parent = control->parentWidget(); parent; parent = parent->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(parent);
            area && area->widget() && area->widget()->isAncestorOf(control))
            areas.insert(areas.begin(), area);
    for (QScrollArea* area : areas) {
        const QPoint centre = control->mapTo(area->widget(), control->rect().center());
        QScrollBar* bar = area->verticalScrollBar();
        bar->setValue(centre.y() - area->viewport()->height() / 2);
    }
    QCoreApplication::processEvents();
}

// Every visible, enabled control of `window` whose centre lies outside the
// window or where a press at its centre, through the window's own hit
// testing, goes to another widget.
std::vector<std::string> controlsOutOfReach(QWidget* window) {
    std::vector<std::string> faults;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        if (control->window() != window || !control->isVisible() || !control->isEnabled() ||
            control->testAttribute(Qt::WA_TransparentForMouseEvents) ||
            !tarn::testing::isPointerControl(control))
            continue;
        scrollIntoView(control);
        const QPoint centre = control->mapTo(window, control->rect().center());
        const QRect shown = tarn::testing::unclippedWindowRect(control);
        if (!shown.contains(centre)) {
            faults.push_back(tarn::testing::describeWidget(control) + " has its centre at " +
                             std::to_string(centre.x()) + "," + std::to_string(centre.y()) +
                             ", out of view in a window of " + std::to_string(window->width()) +
                             "x" + std::to_string(window->height()));
            continue;
        }
        QWidget* receiver = tarn::testing::pointerReceiverAt(window, centre);
        if (receiver != control && !control->isAncestorOf(receiver))
            faults.push_back(tarn::testing::describeWidget(control) + " is covered by " +
                             tarn::testing::describeWidget(receiver));
    }
    return faults;
}

class XcbLongUserTextTest : public testing::QtViewModelTest {
protected:
    XcbLongUserTextTest() {
        MainQuillerStudioView::setAnimationsEnabled(true);
        APIClientWorkbenchView::setAnimationsEnabled(true);
    }
    ~XcbLongUserTextTest() override { window.reset(); }
    void SetUp() override { tarn::testing::requireXcbDisplay(); }

    // A change of need climbs the widget tree one posted layout request per
    // level before it reaches the window.
    static void settle() {
        for (int turn = 0; turn < 12; ++turn)
            QCoreApplication::processEvents();
    }

    // Long texts in every place a user or a server puts one.
    void fillWithLongTexts() {
        APIRequestSpec request = testing::makeRequest(unbroken(longLength, 'n'), longURL('u'));
        request.headers = {
            KeyValueRow{.key = "Authorization", .value = "Bearer " + unbroken(longLength, 't')},
            KeyValueRow{.key = unbroken(longLength, 'k'), .value = "json"},
            KeyValueRow{.key = "Accept", .value = "application/json"},
        };
        request.queryParams = {
            KeyValueRow{.key = "redirect_uri", .value = longURL('r')},
            KeyValueRow{.key = "page", .value = "2"},
        };
        vm().setCollections({testing::makeCollection(unbroken(longLength, 'c'), {request})});

        APIEnvironmentProfile environment = testing::makeEnvironment(
            unbroken(longLength, 'e'),
            {KeyValueRow{.key = "callbackURL", .value = longURL('v')},
             KeyValueRow{.key = unbroken(longLength, 'y'), .value = "1"},
             KeyValueRow{.key = "baseURL", .value = "https://example.com"}});
        vm().setEnvironments({environment});
        vm().setActiveEnvironmentID(environment.id);

        HTTPResponseSnapshot response = testing::makeSnapshot(request.name, 200, "{}");
        response.requestID = request.id;
        vm().setLatestResponse(response);

        RequestHistoryEntry entry;
        entry.requestName = unbroken(longLength, 'h');
        entry.sanitizedURL = longURL('s');
        entry.statusCode = 200;
        entry.requestSnapshot.url = entry.sanitizedURL;
        entry.requestSnapshot.headers = {
            KeyValueRow{.key = "Authorization", .value = "Bearer " + unbroken(longLength, 'a')}};
        vm().setExecutionHistory({entry});

        vm().setMockRoutes({MockRouteRule{.method = "GET", .path = longPath('p')},
                            MockRouteRule{.method = "POST", .path = "/v1/items"}});
        vm().setCapturedExchanges(
            {CapturedProxyExchange{
                 .method = "GET", .path = "/api/v1/users/12345/orders", .statusCode = 200},
             CapturedProxyExchange{.method = "GET", .path = longPath('q'), .statusCode = 200}});

        vm().setCollectionRunResults({CollectionRunStepResult{
            .requestName = request.name, .resolvedURL = request.url, .statusCode = 200}});
        vm().setMcpCommandLine("npx -y server --token=" + unbroken(longLength, 'm'));
        vm().setSseURL(longURL('w'));
        vm().setWsURL("wss://example.com/socket?token=" + unbroken(longLength, 'x'));
        endTurn();
    }

    QWidget* named(QWidget* root, const QString& name) {
        auto* found = root->findChild<QWidget*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    // Lets the window answer a change: layout requests, a size the window
    // manager grants late.
    void settleAt(QSize wanted) {
        settle();
        static_cast<void>(QTest::qWaitFor([&] { return window->size() == wanted; }, 2000));
        settle();
    }

    // The faults of what the window shows now, and of `sheet` when one is
    // opened by `opener` and closed by its control `closer`.
    void expectAllWithinReach(const std::string& where) {
        SCOPED_TRACE(where);
        EXPECT_THAT(controlsOutOfReach(window.get()), IsEmpty());
    }

    void expectSheetWithinReach(const char* opener, const char* sheetName, const char* editor,
                                const char* closer) {
        SCOPED_TRACE(sheetName);
        tarn::testing::clickThroughWindow(named(window.get(), QString::fromLatin1(opener)));
        QWidget* sheet = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                sheet = nullptr;
                for (QWidget* top : QApplication::topLevelWidgets())
                    if (top->objectName() == QLatin1String(sheetName) && top->isVisible())
                        sheet = top;
                return sheet != nullptr;
            },
            5000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet->windowHandle()));
        // A long command or document pasted into its editor.
        QGuiApplication::clipboard()->setText(QString::fromStdString(longURL('z')));
        tarn::testing::focusInWindow(named(sheet, QString::fromLatin1(editor)));
        tarn::testing::pressKeyInFocusedWindow(Qt::Key_A, Qt::ControlModifier);
        tarn::testing::pressKeyInFocusedWindow(Qt::Key_V, Qt::ControlModifier);
        settle();
        EXPECT_THAT(controlsOutOfReach(sheet), IsEmpty());
        // A sheet may go with its closing.
        const QPointer<QWidget> shown(sheet);
        tarn::testing::clickThroughWindow(named(sheet, QString::fromLatin1(closer)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->isVisible(); }, 5000));
        settle();
    }

    std::unique_ptr<QuillerStudioWindow> window;
};

TEST_F(XcbLongUserTextTest, EveryScreenKeepsItsControlsWithinReach) {
    fillWithLongTexts();
    window = std::make_unique<QuillerStudioWindow>(vm(), *bridge);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->windowHandle()));
    settle();
    const QSize defaultSize(1280, 800);
    for (const tarn::TarnLanguage shownLanguage :
         {tarn::TarnLanguage::en, tarn::TarnLanguage::tr}) {
        vm().setLanguage(shownLanguage);
        endTurn();
        for (const bool smallest : {false, true}) {
            for (const QuillerTab tab : allCases<QuillerTab>()) {
                const std::string where =
                    std::string(rawValue(tab)) + " in " +
                    std::string(tarn::rawValue(shownLanguage)) +
                    (smallest ? " at the smallest size" : " at the default size");
                SCOPED_TRACE(where);
                tarn::testing::clickThroughWindow(named(
                    window.get(), QStringLiteral("tab.") + QString::fromLatin1(rawValue(tab))));
                settle();
                // The smallest size follows the language and the screen, never
                // the length of a user's text: it stays within the default.
                EXPECT_LE(window->minimumWidth(), defaultSize.width());
                EXPECT_LE(window->minimumHeight(), defaultSize.height());
                const QSize wanted = smallest ? window->minimumSize() : defaultSize;
                window->resize(wanted);
                settleAt(wanted);
                EXPECT_EQ(window->size(), wanted) << "a text widened the window";
                if (tab == QuillerTab::client) {
                    for (const char* page : {"headers", "params", "auth", "body", "assertions"}) {
                        tarn::testing::clickThroughWindow(
                            named(window.get(),
                                  QStringLiteral("editorTab.") + QString::fromLatin1(page)));
                        settleAt(wanted);
                        expectAllWithinReach(page);
                    }
                    if (!smallest)
                        expectSheetWithinReach("curlButton", "curlImportSheet", "curlDraftEditor",
                                               "curlCancelButton");
                } else {
                    expectAllWithinReach(where);
                }
                if (tab == QuillerTab::runner && !smallest)
                    expectSheetWithinReach("importSpecButton", "collectionImportSheet",
                                           "importDraftEditor", "collectionImportCancel");
            }
        }
    }
}

} // namespace
} // namespace quiller
