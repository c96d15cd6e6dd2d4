#include "TarnKit/Design/Sheets/TarnFeedbackButton.h"
#include "TarnKit/Design/Sheets/TarnRuntimeLogsCard.h"
#include "TarnKit/Design/Sheets/TarnVersionAndLogsView.h"
#include "TarnKit/Design/Sheets/TarnVersionBadgeButton.h"
#include "support/EnvironmentScope.h"
#include "support/PointerInput.h"
#include "support/TemporaryFolder.h"
#include "support/XcbOnly.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tarn;

struct FakeClipboard : ClipboardPort {
    std::vector<std::string> written;
    std::optional<std::string> text() override {
        return written.empty() ? std::nullopt : std::optional(written.back());
    }
    void setText(const std::string& text) override { written.push_back(text); }
};
struct FakeOpener : URLOpenerPort {
    std::vector<std::string> opened;
    bool open(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
};
struct FakeReveal : FileRevealPort {
    std::vector<std::filesystem::path> revealed;
    void reveal(const std::filesystem::path& file) override { revealed.push_back(file); }
};

class VersionAndLogsTest : public ::testing::Test {
protected:
    tarn::testing::TemporaryFolder folder;
    TarnAppLogger logger{"Quiller", folder.path() / "logs", 1 << 20, 3, [] {
                             return TarnAppVersion{"1.4.2", "57"};
                         }};
    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeOpener> opener = std::make_shared<FakeOpener>();
    std::shared_ptr<FakeReveal> reveal = std::make_shared<FakeReveal>();
    TarnSheetPorts ports() const { return {opener, reveal, clipboard}; }

    std::unique_ptr<TarnRuntimeLogsCard> card() {
        auto made = std::make_unique<TarnRuntimeLogsCard>(logger, TarnProductPalette::deepIndigo,
                                                          TarnLanguage::en, ports());
        made->reload();
        return made;
    }
    template <typename T> static T* child(QWidget& root, const char* name) {
        T* found = root.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static std::vector<std::string> messages(const TarnRuntimeLogsCard& card) {
        std::vector<std::string> shown;
        for (const TarnLogEntry& entry : card.entries())
            shown.push_back(entry.message);
        return shown;
    }
};

TEST_F(VersionAndLogsTest, LevelFilterShowsEntriesAtOrAboveTheSegment) {
    logger.debug("d", "net");
    logger.info("i", "net");
    logger.warn("w", "net");
    logger.error("e", "net");
    auto logs = card();
    struct Case {
        int segment;
        std::vector<std::string> expected; // newest first
    };
    for (const Case& c : {Case{1, {"e", "w", "i"}}, Case{2, {"e", "w"}}, Case{3, {"e"}},
                          Case{0, {"e", "w", "i", "d"}}}) {
        tarn::testing::clickThroughWindow(
            child<QAbstractButton>(*logs, ("levelSegment" + std::to_string(c.segment)).c_str()));
        EXPECT_EQ(messages(*logs), c.expected) << c.segment;
        EXPECT_EQ(logs->findChildren<QWidget*>(QStringLiteral("logRow")).size(),
                  static_cast<qsizetype>(c.expected.size()));
    }
}

TEST_F(VersionAndLogsTest, CopyIsOldestFirstAndSaysCopiedEvenWhenEmpty) {
    auto logs = card();
    auto* copy = child<QAbstractButton>(*logs, "copyLogsButton");
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    tarn::testing::clickThroughWindow(copy);
    ASSERT_EQ(clipboard->written.size(), 1u);
    EXPECT_EQ(clipboard->written[0], "");
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    EXPECT_TRUE(logs->copiedToast());

    logger.info("first", "app");
    logger.warn("second", "app");
    tarn::testing::clickThroughWindow(copy);
    const std::string& text = clipboard->written.back();
    EXPECT_LT(text.find("[INFO] [v1.4.2#57] [app] first"),
              text.find("[WARN] [v1.4.2#57] [app] second"));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
}

// A text is laid out whole: a message of 200 kB on one line shows its start
// and its length, and Copy still takes it whole.
TEST_F(VersionAndLogsTest, AGiantMessageShowsItsStartAndLengthAndIsCopiedWhole) {
    const std::string giant(200'000, 'g');
    logger.error(giant, "net");
    logger.info("short", "net");
    auto logs = card();
    const auto rows = logs->findChildren<QPlainTextEdit*>(QStringLiteral("logMessage"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->toPlainText(), QStringLiteral("short"));
    const QString shown = rows[1]->toPlainText();
    EXPECT_LE(shown.size(), TarnRuntimeLogsCard::longestShownMessage + 80);
    EXPECT_TRUE(shown.startsWith(QString(TarnRuntimeLogsCard::longestShownMessage, u'g')));
    EXPECT_TRUE(shown.contains(QStringLiteral("200000 characters"))) << shown.toStdString();
    tarn::testing::clickThroughWindow(child<QAbstractButton>(*logs, "copyLogsButton"));
    ASSERT_FALSE(clipboard->written.empty());
    EXPECT_NE(clipboard->written.back().find(giant), std::string::npos);
}

TEST_F(VersionAndLogsTest, ClearEmptiesTheLogAndFolderRevealsTheFile) {
    logger.info("kept until clear", "app");
    auto logs = card();
    ASSERT_EQ(logs->entries().size(), 1u);
    tarn::testing::clickThroughWindow(child<QAbstractButton>(*logs, "revealLogsButton"));
    ASSERT_EQ(reveal->revealed.size(), 1u);
    EXPECT_EQ(reveal->revealed[0], logger.currentLogFileURL());

    tarn::testing::clickThroughWindow(child<QAbstractButton>(*logs, "clearLogsButton"));
    EXPECT_TRUE(logs->entries().empty());
    EXPECT_FALSE(std::filesystem::exists(logger.currentLogFileURL()));
    auto* empty = child<QLabel>(*logs, "emptyLogText");
    EXPECT_EQ(empty->text(), QStringLiteral("No runtime log entries match the filter yet."));
    // A second clear with no file left changes nothing.
    tarn::testing::clickThroughWindow(child<QAbstractButton>(*logs, "clearLogsButton"));
    EXPECT_TRUE(logs->entries().empty());
}

TEST(TarnRuntimeLogsCardTime, TimeOfDayFromTimestamps) {
    struct Case {
        const char* timestamp;
        const char* shown;
    };
    for (const Case& c : {Case{"2024-05-01T14:03:27.123Z", "14:03:27"}, Case{"T1", "1"},
                          Case{"2024-05-01", "2024-05-"}, Case{"short", "short"}, Case{"", ""},
                          Case{"xTyyTzz", "yyTzz"}})
        EXPECT_EQ(TarnRuntimeLogsCard::timeOfDay(c.timestamp), c.shown) << c.timestamp;
}

TEST_F(VersionAndLogsTest, ReleaseRowsShowEveryDetailLineAndFallBackWhenTheBundleHasNone) {
    TarnReleaseLogRecord record;
    record.timestamp = "2024-05-01T10:00:00Z";
    record.app = "Quiller";
    record.toVersion = "1.4.2";
    record.toBuild = 57;
    record.details = {"Same line", "Same line", "Other"};
    record.summaryI18n = {{"tr", "Özet"}};
    TarnBundle bundle;
    bundle.resourceDirectory = folder.path() / "resources";
    std::filesystem::create_directories(bundle.resourceDirectory);
    // Only another application's records: counts as none.
    std::ofstream(bundle.resourceDirectory / "release-log.jsonl")
        << R"({"timestamp":"2024-01-01","app":"Other","toVersion":"9.9.9"})"
        << "\n";

    TarnVersionAndLogsView view("Quiller", {"1.4.2", "57"}, logger, TarnProductPalette::deepIndigo,
                                TarnLanguage::tr, {record}, nullptr, ports());
    view.setBundle(bundle);
    view.reloadAll();
    ASSERT_EQ(view.releases().size(), 1u);
    const auto details = view.findChildren<QLabel*>(QStringLiteral("releaseDetail"));
    ASSERT_EQ(details.size(), 3);
    EXPECT_EQ(details[0]->text(), QStringLiteral("\u2022 Same line"));
    EXPECT_EQ(details[1]->text(), QStringLiteral("\u2022 Same line"));
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("releaseSummary"))->text(),
              QStringLiteral("Özet"));
    // Without onClose: no header, no close button.
    EXPECT_EQ(view.findChild<QWidget*>(QStringLiteral("closeButton")), nullptr);

    TarnVersionAndLogsView empty(
        "Quiller", {"1.4.2", "57"}, logger, TarnProductPalette::deepIndigo, TarnLanguage::en, {},
        [] {}, ports());
    empty.setBundle(bundle);
    empty.reloadAll();
    EXPECT_EQ(empty.findChild<QLabel*>(QStringLiteral("emptyReleaseText"))->text(),
              QStringLiteral("No release log records found for this build."));
    EXPECT_EQ(empty.findChild<QLabel*>(QStringLiteral("sheetTitle"))->text(),
              QStringLiteral("Quiller \u00B7 Version & Logs"));
}

TEST_F(VersionAndLogsTest, BadgeOpensTheSheetOnceAndClosesItAgain) {
    // Somewhere to send feedback to, whatever address the build names.
    tarn::testing::EnvironmentScope address{"CORVANE_FEEDBACK_BASE_URL",
                                            "https://feedback.example.com"};
    QWidget window;
    auto* badge = new TarnVersionBadgeButton("Quiller", {"1.4.2", "57"}, &logger,
                                             TarnProductPalette::deepIndigo, TarnLanguage::en,
                                             false, true, ports(), &window);
    window.show();
    EXPECT_EQ(badge->badgeButton()->toolTip(),
              QStringLiteral("Version v1.4.2 (57) — Click to view Release History & Logs"));
    tarn::testing::clickThroughWindow(badge->badgeButton());
    ASSERT_TRUE(badge->isPresented());
    QDialog* sheet = badge->sheetDialog();
    EXPECT_GE(sheet->minimumWidth(), 720);
    EXPECT_GE(sheet->minimumHeight(), 560);
    badge->present();
    EXPECT_EQ(badge->sheetDialog(), sheet);

    // Close through the sheet's own button; the dialog goes away.
    tarn::testing::clickThroughWindow(
        sheet->findChild<QAbstractButton*>(QStringLiteral("closeButton")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(badge->isPresented());

    // The compact feedback button opens the web page for the feature kind.
    auto* feedback = badge->findChild<TarnFeedbackButton*>();
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->style(), TarnFeedbackButtonStyle::compactIcon);
    tarn::testing::clickThroughWindow(feedback);
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_NE(opener->opened[0].find("/en/feedback?type=feature&source=desktop_app"),
              std::string::npos);
}

// Without an address to send to, the feedback buttons say so and are off: a
// press opens no page that could not load.
TEST_F(VersionAndLogsTest, FeedbackButtonsWithoutAnAddressSaySoAndAreOff) {
    tarn::testing::EnvironmentScope address{"CORVANE_FEEDBACK_BASE_URL",
                                            "https://www.corvane.invalid"};
    for (const TarnLanguage language : {TarnLanguage::en, TarnLanguage::tr}) {
        for (const TarnFeedbackButtonStyle style :
             {TarnFeedbackButtonStyle::compactIcon, TarnFeedbackButtonStyle::labeledPill}) {
            QWidget window;
            auto* button =
                new TarnFeedbackButton("Quiller", {"1.4.2", "57"}, TarnFeedbackKind::feature,
                                       language, style, std::nullopt, opener, &window);
            window.resize(300, 80);
            button->move(20, 20);
            EXPECT_FALSE(button->isEnabled());
            EXPECT_EQ(
                button->toolTip(),
                language == TarnLanguage::en
                    ? QStringLiteral("This build has no feedback address, so notes cannot be sent.")
                    : QStringLiteral("Bu sürümde geri bildirim adresi yok; not gönderilemez."));
            tarn::testing::clickThroughWindow(button);
        }
    }
    EXPECT_TRUE(opener->opened.empty());
}

TEST_F(VersionAndLogsTest, BadgeWithoutLoggerUsesTheSharedOneAndMayStandAlone) {
    TarnVersionBadgeButton first("QuillerBadgeTest", {"1.0.0", "1"}, nullptr,
                                 TarnProductPalette::deepIndigo, TarnLanguage::tr, true, false,
                                 ports());
    TarnVersionBadgeButton second("QuillerBadgeTest", {"1.0.0", "1"}, nullptr,
                                  TarnProductPalette::deepIndigo, TarnLanguage::tr, true, false,
                                  ports());
    EXPECT_EQ(&first.logger(), &second.logger());
    EXPECT_EQ(&first.logger(), &TarnAppLogger::shared("QuillerBadgeTest"));
    EXPECT_EQ(first.findChild<TarnFeedbackButton*>(), nullptr);
    EXPECT_EQ(first.badgeButton()->toolTip(),
              QStringLiteral("Sürüm v1.0.0 (1) — Sürüm Geçmişi ve Logları görmek için tıklayın"));
}

} // namespace

namespace {

// The sheet on an X display of its own, as a person opens it.
class XcbVersionSheetTest : public VersionAndLogsTest {
protected:
    void SetUp() override { tarn::testing::requireXcbDisplay(); }
};

} // namespace

// A request to a URL of 30,000 characters failed and was logged: the sheet
// opens with every control inside its window and the window on the screen,
// and the long line wraps inside its row instead of widening the cards.
TEST_F(XcbVersionSheetTest, EveryControlStaysInsideTheSheetWithALongLineLogged) {
    const std::string url = "https://api.example.com/search?q=" + std::string(30'000, 'q');
    logger.error("GET " + url + " failed: Could not resolve host", "network");
    logger.info("short", "network");
    QWidget window;
    window.resize(1000, 700);
    auto* badge = new TarnVersionBadgeButton("Quiller", {"1.4.2", "57"}, &logger,
                                             TarnProductPalette::deepIndigo, TarnLanguage::en,
                                             false, true, ports(), &window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.windowHandle()));
    tarn::testing::clickThroughWindow(badge->badgeButton());
    QDialog* sheet = badge->sheetDialog();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet->windowHandle()));
    // Framed by the window manager, and corrected where the frame made it
    // stick out.
    const QRect screen = sheet->screen()->availableGeometry();
    (void)QTest::qWaitFor(
        [&] {
            return tarn::testing::framedIfManaged(*sheet) &&
                   screen.contains(sheet->frameGeometry());
        },
        5000);

    EXPECT_TRUE(screen.contains(sheet->frameGeometry()))
        << "sheet at " << sheet->x() << "," << sheet->y() << " " << sheet->width() << "x"
        << sheet->height() << " on a screen of " << screen.width() << "x" << screen.height();
    for (const char* name :
         {"closeButton", "levelSegment0", "levelSegment1", "levelSegment2", "levelSegment3",
          "refreshLogsButton", "copyLogsButton", "revealLogsButton", "clearLogsButton"}) {
        SCOPED_TRACE(name);
        auto* control = child<QWidget>(*sheet, name);
        ASSERT_NE(control, nullptr);
        const QRect area(control->mapTo(sheet, QPoint(0, 0)), control->size());
        EXPECT_TRUE(sheet->rect().contains(area))
            << "at " << area.x() << "," << area.y() << " " << area.width() << "x" << area.height()
            << " in a sheet " << sheet->width() << " wide";
        EXPECT_EQ(tarn::testing::unclippedWindowRect(control), area) << "partly hidden";
    }
    const auto messages = sheet->findChildren<QPlainTextEdit*>(QStringLiteral("logMessage"));
    ASSERT_EQ(messages.size(), 2);
    QPlainTextEdit* longLine = messages[1];
    EXPECT_LE(longLine->mapTo(sheet, QPoint(longLine->width(), 0)).x(), sheet->width());
    EXPECT_GT(longLine->height(), 5 * longLine->fontMetrics().height())
        << "the long line does not wrap";

    tarn::testing::clickThroughWindow(child<QAbstractButton>(*sheet, "clearLogsButton"));
    EXPECT_TRUE(badge->sheetView()->logsCard()->entries().empty());
    sheet->close();
}
