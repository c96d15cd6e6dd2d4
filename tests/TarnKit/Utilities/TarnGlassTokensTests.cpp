#include "TarnKit/Utilities/TarnGlassTokens.h"
#include "TarnKit/Utilities/TarnProductPalette.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using tarn::TarnColor;
namespace glass = tarn::TarnGlassTokens;
namespace productpalette = tarn::productpalette;

// The lightest fill text is drawn on: a tinted badge over the ground's
// lighter corner.
constexpr double kLightestFill = 0.12;

double contrastOnLightestFill(TarnColor colour) {
    return (glass::relativeLuminance(colour) + 0.05) / (kLightestFill + 0.05);
}

// The hue in degrees, as HSV reads it from the channels.
double hue(TarnColor colour) {
    const double high = std::max({colour.red, colour.green, colour.blue});
    const double low = std::min({colour.red, colour.green, colour.blue});
    const double span = high - low;
    if (span == 0)
        return 0;
    double degrees = 0;
    if (high == colour.red)
        degrees = 60 * std::fmod((colour.green - colour.blue) / span + 6, 6);
    else if (high == colour.green)
        degrees = 60 * ((colour.blue - colour.red) / span + 2);
    else
        degrees = 60 * ((colour.red - colour.green) / span + 4);
    return degrees;
}

void expectSameColour(TarnColor actual, TarnColor expected) {
    EXPECT_NEAR(actual.red, expected.red, 0.5 / 255);
    EXPECT_NEAR(actual.green, expected.green, 0.5 / 255);
    EXPECT_NEAR(actual.blue, expected.blue, 0.5 / 255);
    EXPECT_EQ(actual.alpha, expected.alpha);
}

// Each status colour and every palette's accent is too faint as text on the
// lightest fill; its text form reads there at 4.5:1, keeps its hue within
// the rounding of a byte, and the named text tokens are those forms.
TEST(TarnGlassTokens, TextFormsReadOnTheLightestFillAndKeepTheirHue) {
    struct Case {
        std::string name;
        TarnColor colour;
    };
    std::vector<Case> cases = {
        {"success", glass::success}, {"warning", glass::warning}, {"danger", glass::danger}};
    for (const auto palette : productpalette::allCases())
        cases.push_back(
            {std::string(tarn::rawValue(palette)), productpalette::accentColor(palette)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TarnColor text = glass::textVariant(c.colour);
        EXPECT_LT(contrastOnLightestFill(c.colour), 4.5);
        EXPECT_GE(contrastOnLightestFill(text), 4.5);
        EXPECT_GE(glass::relativeLuminance(text), glass::textLuminance);
        // No lighter than it needs to be, within the rounding of a byte.
        EXPECT_LT(glass::relativeLuminance(text), glass::textLuminance + 0.01);
        EXPECT_NEAR(hue(text), hue(c.colour), 3);
    }
    expectSameColour(glass::textVariant(glass::success), glass::successText);
    expectSameColour(glass::textVariant(glass::warning), glass::warningText);
    expectSameColour(glass::textVariant(glass::danger), glass::dangerText);
}

TEST(TarnGlassTokens, ALightEnoughColourIsItsOwnTextFormAndOpacityIsKept) {
    const TarnColor light = TarnColor::fromHex(0xE0F0FF);
    EXPECT_EQ(glass::textVariant(light), light);
    EXPECT_EQ(glass::textVariant(glass::textPrimary), glass::textPrimary);
    EXPECT_EQ(glass::textVariant(TarnColor::fromHex(0x7CA4FF, 0.5)).alpha, 0.5);
    // Black has no hue to keep: its text form is a grey just light enough.
    const TarnColor grey = glass::textVariant(TarnColor::black());
    EXPECT_EQ(grey.red, grey.green);
    EXPECT_EQ(grey.green, grey.blue);
    EXPECT_GE(glass::relativeLuminance(grey), glass::textLuminance);
}

// Secondary text on the lightest fill: white at the opacity of the token,
// laid over a fill of that luminance, reads at 4.5:1 only in its fill form.
TEST(TarnGlassTokens, SecondaryTextOnAFillReadsWhereTheTokenFallsShort) {
    // #505B8F: a field over the ground's lighter corner.
    const TarnColor fill = TarnColor::fromHex(0x505B8F);
    const auto over = [&](TarnColor text) {
        const auto mix = [&](double channel) { return channel + (1 - channel) * text.alpha; };
        return TarnColor{mix(fill.red), mix(fill.green), mix(fill.blue)};
    };
    const auto contrast = [&](TarnColor text) {
        return (glass::relativeLuminance(over(text)) + 0.05) /
               (glass::relativeLuminance(fill) + 0.05);
    };
    EXPECT_LT(contrast(glass::textSecondary), 4.5);
    EXPECT_GE(contrast(glass::textSecondaryOnFill), 4.5);
}

} // namespace
