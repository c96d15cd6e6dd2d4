// The application's glass style (installed by the widget tests' main as by the
// application): text legible on every fill, a focus ring that a keyboard user
// sees, and popups that are dark without being asked.

#include "TarnKit/Design/Glass/TarnGlassButtons.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Design/Glass/TarnGlassStyle.h"
#include "TarnKit/Design/Glass/TarnGroundBackground.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"
#include "TarnKit/Utilities/TarnProductPalette.h"
#include "support/PointerInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace tarn {
namespace {

namespace tokens = TarnGlassTokens;

// `top` laid over the opaque `bottom`.
QColor over(const QColor& top, const QColor& bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& text, const QColor& fill) {
    const double a = luminance(over(text, fill));
    const double b = luminance(fill);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Every fill of the palette that text is laid on, opaque as the eye sees it,
// and the texts laid on it: each pair reads at 4.5:1 at least.
TEST(TarnGlassStyle, EveryTextReadsAtFourAndAHalfToOneOnEveryFill) {
    const TarnGroundStops ground = productpalette::groundStops(TarnProductPalette::deepIndigo);
    const QColor accent = qColor(productpalette::accentColor(TarnProductPalette::deepIndigo));
    const QColor middle = qColor(ground.middle);
    const QPalette palette = glassPalette(accent);
    struct Fill {
        std::string name;
        QColor colour;
    };
    // Panels and controls stand on the middle of the ground; bare text on
    // any of its stops.
    const std::vector<Fill> darkFills{
        {"ground top left", qColor(ground.topLeft)},
        {"ground middle", middle},
        {"ground bottom right", qColor(ground.bottomRight)},
        {"card (surface1)", over(qColor(tokens::surface1), middle)},
        {"control (surface2)", over(qColor(tokens::surface2), middle)},
        {"active button (surface3)", over(qColor(tokens::surface3), middle)},
        {"toast", over(qColor(TarnColor::black(0.84)), middle)},
        {"popup ground", palette.color(QPalette::Window)},
        {"field", palette.color(QPalette::Base)},
        {"button", palette.color(QPalette::Button)},
        {"tooltip", palette.color(QPalette::ToolTipBase)},
    };
    const std::vector<Fill> texts{
        {"textPrimary", qColor(tokens::textPrimary)},
        {"textSecondary", qColor(tokens::textSecondary)},
        {"textMuted", qColor(tokens::textMuted)},
        {"success", qColor(tokens::success)},
        {"warning", qColor(tokens::warning)},
        {"danger", qColor(tokens::danger)},
        {"accent", accent},
        {"palette text", palette.color(QPalette::Text)},
        {"placeholder", palette.color(QPalette::PlaceholderText)},
    };
    for (const Fill& fill : darkFills)
        for (const Fill& text : texts) {
            // An active button carries only the glass texts; status colours
            // and the accent stand on cards and controls.
            const bool glassText = text.name.rfind("text", 0) == 0;
            if (!glassText && fill.name == "active button (surface3)")
                continue;
            EXPECT_GE(contrast(text.colour, fill.colour), 4.5) << text.name << " on " << fill.name;
        }

    // The light fills: the accent (a highlighted row, a prominent button) and
    // the primary button.
    const QColor highlight = palette.color(QPalette::Highlight);
    EXPECT_GE(contrast(palette.color(QPalette::HighlightedText), highlight), 4.5);
    EXPECT_GE(contrast(qColor(tokens::textOnAccent), accent), 4.5);
    EXPECT_GE(contrast(qColor(TarnColor::black(0.9)), over(qColor(TarnColor::white(0.82)), middle)),
              4.5);
    // What the style fixes: white on the accent did not read.
    EXPECT_LT(contrast(Qt::white, accent), 3.0);
}

QImage pictureOf(QWidget* window, const QRect& area) {
    QImage image(area.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    window->render(&image, QPoint(), QRegion(area));
    return image;
}

int changedPixels(const QImage& before, const QImage& after) {
    int changed = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                ++changed;
    return changed;
}

// A screen of controls as the studio lays them on its ground.
struct ControlsScreen {
    QWidget window;
    QLineEdit* first = new QLineEdit(&window);
    TarnGlassButton* glass = new TarnGlassButton(QStringLiteral("Beautify"), false, &window);
    TarnPrimaryButton* primary = new TarnPrimaryButton(QStringLiteral("Send"), &window);
    QLineEdit* bare = new QLineEdit(&window);
    QCheckBox* check = new QCheckBox(QStringLiteral("Enabled"), &window);
    QComboBox* box = new QComboBox(&window);

    ControlsScreen() {
        new TarnGroundBackground(TarnProductPalette::deepIndigo, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->setSpacing(14);
        layout->setContentsMargins(20, 20, 20, 20);
        // The views' borderless fields: nothing of their own shows focus.
        bare->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
        box->addItems({QStringLiteral("GET"), QStringLiteral("POST")});
        for (QWidget* control :
             std::initializer_list<QWidget*>{first, glass, primary, bare, check, box})
            layout->addWidget(control, 0, Qt::AlignLeft);
        window.resize(320, 320);
    }
};

// Tab by Tab, each control is framed by a ring that changes at least as many
// pixels as its outline is long; the glass buttons' own look changed a few
// dozen at most.
TEST(TarnGlassStyle, TheKeyboardFocusIsRingedVisiblyOnEveryControl) {
    ControlsScreen screen;
    testing::focusInWindow(screen.first);
    for (QWidget* control : std::initializer_list<QWidget*>{
             screen.glass, screen.primary, screen.bare, screen.check, screen.box}) {
        SCOPED_TRACE(testing::describeWidget(control));
        const QRect area = control->geometry().adjusted(-4, -4, 4, 4);
        const QImage before = pictureOf(&screen.window, area);
        testing::pressKeyInFocusedWindow(Qt::Key_Tab);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_EQ(focusRingTarget(), control);
        const QImage after = pictureOf(&screen.window, area);
        EXPECT_GE(changedPixels(before, after), 2 * (control->width() + control->height()));
    }
}

// A click on a button leaves no ring (the pointer knows where it is); a click
// into a field shows one, as typing goes there; the keyboard brings it back.
TEST(TarnGlassStyle, ThePointerRingsOnlyTheControlsThatTakeTyping) {
    ControlsScreen screen;
    testing::clickThroughWindow(screen.first);
    ASSERT_TRUE(screen.first->hasFocus());
    EXPECT_EQ(focusRingTarget(), screen.first);
    testing::clickThroughWindow(screen.glass);
    ASSERT_TRUE(screen.glass->hasFocus());
    EXPECT_EQ(focusRingTarget(), nullptr);
    testing::pressKeyInFocusedWindow(Qt::Key_Tab);
    EXPECT_EQ(focusRingTarget(), screen.primary);
    // Gone with the window, the ring is made again for the next one.
    screen.window.hide();
    ControlsScreen next;
    testing::focusInWindow(next.first);
    testing::pressKeyInFocusedWindow(Qt::Key_Tab);
    EXPECT_EQ(focusRingTarget(), next.glass);
}

// A menu, a combo box's list and a tooltip made with no dressing at all are
// dark, with light text, and a highlighted row carries dark text on the
// accent.
TEST(TarnGlassStyle, PopupsAreDarkWithoutBeingDressed) {
    const auto dark = [](const QColor& colour) { return luminance(colour) < 0.05; };
    QMenu menu;
    menu.addAction(QStringLiteral("Duplicate"));
    QAction* remove = menu.addAction(QStringLiteral("Delete"));
    menu.resize(menu.sizeHint());
    QImage image(menu.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    menu.render(&image);
    EXPECT_TRUE(dark(image.pixelColor(image.width() - 4, image.height() / 2)));
    menu.setActiveAction(remove);
    EXPECT_TRUE(dark(menu.palette().color(QPalette::Window)));
    EXPECT_GE(contrast(menu.palette().color(QPalette::HighlightedText),
                       menu.palette().color(QPalette::Highlight)),
              4.5);

    QComboBox box;
    box.addItems({QStringLiteral("All"), QStringLiteral("GET")});
    EXPECT_TRUE(dark(box.view()->palette().color(QPalette::Base)));
    EXPECT_GE(contrast(box.view()->palette().color(QPalette::Text),
                       box.view()->palette().color(QPalette::Base)),
              4.5);

    EXPECT_TRUE(dark(QToolTip::palette().color(QPalette::ToolTipBase)));
    EXPECT_GE(contrast(QToolTip::palette().color(QPalette::ToolTipText),
                       QToolTip::palette().color(QPalette::ToolTipBase)),
              4.5);
}

} // namespace
} // namespace tarn
