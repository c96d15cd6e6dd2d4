#include "TarnKit/Design/Foundation/TarnFonts.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

using tarn::TarnTextStyle;
namespace fonts = tarn::fonts;

TEST(TarnFonts, EachTextStyleHasItsSizeAndWeight) {
    struct Row {
        TarnTextStyle style;
        int pixelSize;
        QFont::Weight weight;
    };
    const std::vector<Row> table{
        {TarnTextStyle::largeTitle, 26, QFont::Normal},
        {TarnTextStyle::title, 22, QFont::Normal},
        {TarnTextStyle::title2, 17, QFont::Normal},
        {TarnTextStyle::title3, 15, QFont::Normal},
        {TarnTextStyle::headline, 13, QFont::DemiBold},
        {TarnTextStyle::body, 13, QFont::Normal},
        {TarnTextStyle::callout, 12, QFont::Normal},
        {TarnTextStyle::subheadline, 11, QFont::Normal},
        {TarnTextStyle::footnote, 10, QFont::Normal},
        {TarnTextStyle::caption, 10, QFont::Normal},
        {TarnTextStyle::caption2, 10, QFont::Normal},
    };
    for (const Row& row : table) {
        const QFont font = fonts::font(row.style);
        EXPECT_EQ(font.pixelSize(), row.pixelSize) << static_cast<int>(row.style);
        EXPECT_EQ(font.weight(), row.weight) << static_cast<int>(row.style);
        EXPECT_EQ(fonts::font(row.style, QFont::Bold).weight(), QFont::Bold);
        EXPECT_EQ(fonts::font(row.style, QFont::Bold).pixelSize(), row.pixelSize);
    }
}

// What monospaced text is for: columns line up, so a narrow and a wide glyph
// take the same width. (Qt's fixedPitch() flag is no test of it: fontconfig
// leaves it unset for faces such as Noto Sans Mono, whose glyphs are all of
// one width.)
TEST(TarnFonts, MonospacedTextGivesNarrowAndWideGlyphsTheSameWidth) {
    for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold, QFont::Bold}) {
        const QFontMetricsF metrics(
            fonts::font(TarnTextStyle::caption, weight, fonts::Face::monospaced));
        EXPECT_GT(metrics.horizontalAdvance(QChar('i')), 0) << weight;
        EXPECT_EQ(metrics.horizontalAdvance(QChar('i')), metrics.horizontalAdvance(QChar('W')))
            << weight;
        EXPECT_EQ(metrics.horizontalAdvance(QChar('.')), metrics.horizontalAdvance(QChar('m')))
            << weight;
    }
    const QFontMetricsF proportional(fonts::font(TarnTextStyle::caption));
    EXPECT_LT(proportional.horizontalAdvance(QChar('i')),
              proportional.horizontalAdvance(QChar('W')));
}

TEST(TarnFonts, SystemSizesRoundHalfAwayFromZeroAndAbsurdSizesAreClamped) {
    EXPECT_EQ(fonts::system(12.5).pixelSize(), 13);
    EXPECT_EQ(fonts::system(12.49).pixelSize(), 12);
    EXPECT_EQ(fonts::system(0).pixelSize(), 1);
    EXPECT_EQ(fonts::system(-3).pixelSize(), 1);
    EXPECT_EQ(fonts::system(1e9).pixelSize(), 512);
    EXPECT_EQ(fonts::system(std::numeric_limits<double>::quiet_NaN()).pixelSize(), 13);
    EXPECT_EQ(fonts::system(std::numeric_limits<double>::infinity()).pixelSize(), 13);
}
