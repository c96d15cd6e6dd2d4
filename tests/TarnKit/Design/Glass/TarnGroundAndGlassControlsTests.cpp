#include "TarnKit/Design/Glass/TarnGlassControls.h"
#include "TarnKit/Design/Glass/TarnGroundBackground.h"
#include "TarnKit/Design/Sheets/TarnFeedbackButton.h"
#include "support/PointerInput.h"

#include <QCheckBox>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tarn {
namespace {

using ::testing::IsEmpty;

// The ground as its screens use it: a lowered sibling that fills its host and
// lets clicks through to the host and its controls.
TEST(TarnGroundBackground, LiesBehindItsHostsControlsAndFollowsTheHostsSize) {
    QWidget host;
    auto* ground = new TarnGroundBackground(TarnProductPalette::deepIndigo, &host);
    auto* layout = new QVBoxLayout(&host);
    auto* button = new QPushButton(QStringLiteral("Import"), &host);
    layout->addWidget(button);
    layout->addStretch(1);
    host.resize(320, 200);
    QSignalSpy clicks(button, &QPushButton::clicked);

    testing::clickThroughWindow(button);
    EXPECT_EQ(clicks.count(), 1);
    testing::shownWindow(&host);
    EXPECT_EQ(ground->geometry(), host.rect());
    host.resize(400, 260);
    EXPECT_EQ(ground->geometry(), host.rect());
    // The empty part of the screen is the host's, not the ground's.
    EXPECT_EQ(testing::pointerReceiverAt(&host, QPoint(200, 240)), &host);
    EXPECT_THAT(testing::controlsOutOfPointerReach(&host), IsEmpty());
}

// A screen that lays its controls inside the ground by mistake still gets
// their clicks, and the ground lets clicks through again once it is empty.
TEST(TarnGroundBackground, NeverSwallowsTheClicksOfWidgetsLaidInsideIt) {
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    auto* ground = new TarnGroundBackground(TarnProductPalette::deepIndigo);
    outer->addWidget(ground);
    auto* inner = new QVBoxLayout(ground);
    auto* button = new QPushButton(QStringLiteral("Send"));
    inner->addWidget(button);
    window.resize(300, 160);
    QSignalSpy clicks(button, &QPushButton::clicked);

    EXPECT_THAT(testing::controlsOutOfPointerReach(&window), IsEmpty());
    testing::clickThroughWindow(button);
    EXPECT_EQ(clicks.count(), 1);

    delete button;
    EXPECT_TRUE(ground->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// The compact feedback capsule: 10-point symbol with 6.5 and 3 points of
// padding, so 23 by 16.
TEST(TarnFeedbackButton, CompactCapsuleIsSixteenHigh) {
    TarnFeedbackButton compact("Quiller", {"1.0.0", "100"}, TarnFeedbackKind::feature,
                               TarnLanguage::en, TarnFeedbackButtonStyle::compactIcon, std::nullopt,
                               nullptr);
    EXPECT_EQ(compact.sizeHint(), QSize(23, 16));
}

QColor centrePixel(QWidget& widget, const QRect& area) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    widget.render(&image);
    return image.pixelColor(area.center());
}

// A checked box is filled with the accent, an unchecked one is not; the
// state drawn follows a refresh made with signals blocked as well.
TEST(TarnGlassControls, CheckedBoxShowsTheAccent) {
    const QColor accent = QColor::fromRgb(0x6c, 0x5c, 0xe7);
    QCheckBox box(QStringLiteral("Enabled"));
    dressGlassCheckBox(&box, accent);
    box.resize(box.sizeHint());
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator =
        box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    ASSERT_FALSE(indicator.isEmpty());

    // Off the tick, towards the box's corner, so the fill shows.
    const QRect corner(indicator.topLeft() + QPoint(2, 2), QSize(3, 3));
    const QColor unchecked = centrePixel(box, corner);
    EXPECT_GT(qAbs(unchecked.red() - accent.red()) + qAbs(unchecked.green() - accent.green()) +
                  qAbs(unchecked.blue() - accent.blue()),
              120)
        << "an unchecked box looks checked";
    {
        const QSignalBlocker blocker(&box);
        box.setChecked(true);
    }
    const QColor checked = centrePixel(box, corner);
    EXPECT_NEAR(checked.red(), accent.red(), 12);
    EXPECT_NEAR(checked.green(), accent.green(), 12);
    EXPECT_NEAR(checked.blue(), accent.blue(), 12);
}

// Dressing is idempotent, reaches both scroll bars and every submenu.
TEST(TarnGlassControls, ScrollBarsAndMenusAreDressedThroughout) {
    QScrollArea area;
    dressGlassScrollBars(&area);
    const QString sheet = area.verticalScrollBar()->styleSheet();
    EXPECT_FALSE(sheet.isEmpty());
    EXPECT_EQ(area.horizontalScrollBar()->styleSheet(), sheet);
    dressGlassScrollBars(&area);
    EXPECT_EQ(area.verticalScrollBar()->styleSheet(), sheet);

    const QColor accent = Qt::magenta;
    QMenu menu;
    QMenu* submenu = menu.addMenu(QStringLiteral("Quiller"));
    dressGlassMenu(&menu, accent);
    for (QMenu* each : {&menu, submenu}) {
        EXPECT_EQ(each->palette().color(QPalette::Highlight), accent);
        EXPECT_LT(each->palette().color(QPalette::Window).lightness(), 80) << "a light menu";
        EXPECT_GT(each->palette().color(QPalette::WindowText).lightness(), 180);
    }
}

} // namespace
} // namespace tarn
