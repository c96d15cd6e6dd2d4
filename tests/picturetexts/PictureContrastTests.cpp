// Every text reads at 4.5:1 at least on whatever it is drawn on, measured
// from the pixels of the pictures of scripts/screenshots, in English and in
// Turkish: each picture is painted twice, once as it is and once with every
// text left out, through a paint device that notes where each text goes. The
// pixels that differ between the two are the text's; under them the second
// picture holds the fill. A text's contrast is that of its strongest pixel
// against the fill beneath it (the pictures are drawn at twice the size, so
// every stroke has pixels of the full colour), whatever painted it: a style,
// a delegate, a custom paint event or the glass tokens. The fill is read from
// the picture itself, around each text's box.

#include "../pictures/PictureRegistry.h"
#include "TarnKit/Localization/TarnLanguagePreference.h"
#include "support/EnvironmentScope.h"
#include "support/TemporaryFolder.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QTextItem>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace quiller {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr qreal kRatio = 2.0;
constexpr double kLeast = 4.5;

// WCAG's relative luminance and contrast ratio of two opaque colours.
double luminance(QRgb colour) {
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct TextItem {
    QString text;
    QRect area; // in the image's pixels
};

// Paints everything it is given into an image through a QPainter of its own,
// leaving out the texts when asked, and notes where each text goes.
class SplittingEngine final : public QPaintEngine {
public:
    SplittingEngine(QImage& image, bool paintTexts, std::vector<TextItem>& texts)
        : QPaintEngine(QPaintEngine::AllFeatures), m_image(image), m_paintTexts(paintTexts),
          m_texts(texts) {}

    bool begin(QPaintDevice*) override {
        m_painter.begin(&m_image);
        return true;
    }
    bool end() override {
        m_painter.end();
        return true;
    }
    Type type() const override { return QPaintEngine::User; }

    // The integer forms come to the floating-point ones below.
    using QPaintEngine::drawEllipse;
    using QPaintEngine::drawLines;
    using QPaintEngine::drawPoints;
    using QPaintEngine::drawPolygon;
    using QPaintEngine::drawRects;

    void updateState(const QPaintEngineState& painted) override {
        const DirtyFlags dirty = painted.state();
        if (dirty & DirtyTransform)
            m_painter.setTransform(painted.transform());
        if (dirty & DirtyPen)
            m_painter.setPen(painted.pen());
        if (dirty & DirtyBrush)
            m_painter.setBrush(painted.brush());
        if (dirty & DirtyBrushOrigin)
            m_painter.setBrushOrigin(painted.brushOrigin());
        if (dirty & DirtyFont)
            m_painter.setFont(painted.font());
        if (dirty & DirtyBackground)
            m_painter.setBackground(painted.backgroundBrush());
        if (dirty & DirtyBackgroundMode)
            m_painter.setBackgroundMode(painted.backgroundMode());
        if (dirty & DirtyHints) {
            m_painter.setRenderHints(QPainter::RenderHints(0xff), false);
            m_painter.setRenderHints(painted.renderHints(), true);
        }
        if (dirty & DirtyCompositionMode)
            m_painter.setCompositionMode(painted.compositionMode());
        if (dirty & DirtyOpacity)
            m_painter.setOpacity(painted.opacity());
        // A clip is taken in the coordinates in force when it is set.
        if (dirty & DirtyClipPath)
            clip(painted.clipOperation(),
                 [&](Qt::ClipOperation op) { m_painter.setClipPath(painted.clipPath(), op); });
        if (dirty & DirtyClipRegion)
            clip(painted.clipOperation(),
                 [&](Qt::ClipOperation op) { m_painter.setClipRegion(painted.clipRegion(), op); });
        if (dirty & DirtyClipEnabled)
            m_painter.setClipping(painted.isClipEnabled());
    }

    void drawPath(const QPainterPath& path) override {
        inSystemClip([&] { m_painter.drawPath(path); });
    }
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        inSystemClip([&] {
            switch (mode) {
            case PolylineMode:
                m_painter.drawPolyline(points, count);
                break;
            case ConvexMode:
                m_painter.drawConvexPolygon(points, count);
                break;
            case OddEvenMode:
                m_painter.drawPolygon(points, count, Qt::OddEvenFill);
                break;
            case WindingMode:
                m_painter.drawPolygon(points, count, Qt::WindingFill);
                break;
            }
        });
    }
    void drawRects(const QRectF* rects, int count) override {
        inSystemClip([&] { m_painter.drawRects(rects, count); });
    }
    void drawLines(const QLineF* lines, int count) override {
        inSystemClip([&] { m_painter.drawLines(lines, count); });
    }
    void drawEllipse(const QRectF& rect) override {
        inSystemClip([&] { m_painter.drawEllipse(rect); });
    }
    void drawPoints(const QPointF* points, int count) override {
        inSystemClip([&] { m_painter.drawPoints(points, count); });
    }
    void drawPixmap(const QRectF& target, const QPixmap& pixmap, const QRectF& source) override {
        inSystemClip([&] { m_painter.drawPixmap(target, pixmap, source); });
    }
    void drawTiledPixmap(const QRectF& target, const QPixmap& pixmap,
                         const QPointF& offset) override {
        inSystemClip([&] { m_painter.drawTiledPixmap(target, pixmap, offset); });
    }
    void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags) override {
        inSystemClip([&] { m_painter.drawImage(target, image, source, flags); });
    }
    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const QRectF box(at.x(), at.y() - item.ascent(), item.width(),
                         item.ascent() + item.descent());
        m_texts.push_back({item.text(), m_painter.transform().mapRect(box).toAlignedRect()});
        if (m_paintTexts)
            inSystemClip([&] { m_painter.drawTextItem(at, item); });
    }

private:
    template <class Set> void clip(Qt::ClipOperation op, Set set) {
        if (op == Qt::NoClip)
            m_painter.setClipping(false);
        else
            set(op);
    }
    // The widget being painted may not paint outside itself: the system
    // clip, in the image's pixels, bounds every stroke.
    template <class Draw> void inSystemClip(Draw draw) {
        const QRegion system = systemClip();
        if (system.isEmpty()) {
            draw();
            return;
        }
        m_painter.save();
        const QTransform transform = m_painter.transform();
        m_painter.resetTransform();
        m_painter.setClipRegion(system,
                                m_painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        m_painter.setTransform(transform);
        draw();
        m_painter.restore();
    }

    QImage& m_image;
    bool m_paintTexts;
    std::vector<TextItem>& m_texts;
    QPainter m_painter;
};

class SplittingDevice final : public QPaintDevice {
public:
    SplittingDevice(QSize logical, const QColor& background, bool paintTexts)
        : m_image(logical * kRatio, QImage::Format_ARGB32_Premultiplied),
          m_engine(m_image, paintTexts, m_texts) {
        m_image.fill(background);
    }
    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QImage& image() const { return m_image; }
    const std::vector<TextItem>& texts() const { return m_texts; }

protected:
    int metric(PaintDeviceMetric which) const override {
        switch (which) {
        case PdmWidth:
            return static_cast<int>(m_image.width() / kRatio);
        case PdmHeight:
            return static_cast<int>(m_image.height() / kRatio);
        case PdmDevicePixelRatio:
            return static_cast<int>(kRatio);
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(kRatio * QPaintDevice::devicePixelRatioFScale());
        case PdmWidthMM:
            return qRound(m_image.width() / kRatio * 1000 / m_image.dotsPerMeterX());
        case PdmHeightMM:
            return qRound(m_image.height() / kRatio * 1000 / m_image.dotsPerMeterY());
        case PdmNumColors:
            return 0;
        case PdmDepth:
            return m_image.depth();
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return qRound(m_image.dotsPerMeterX() * 0.0254);
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return qRound(m_image.dotsPerMeterY() * 0.0254);
        }
        return 0;
    }

private:
    QImage m_image;
    std::vector<TextItem> m_texts;
    mutable SplittingEngine m_engine;
};

struct Reading {
    QString text;
    double ratio = 0;
    QRgb ink = 0;
    QRgb fill = 0;
};

std::string hex(QRgb colour) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", qRed(colour), qGreen(colour),
                  qBlue(colour));
    return buffer;
}

// Each text's strongest pixel against the fill under it; texts that left no
// pixel (clipped away, or blank) are not read.
std::vector<Reading> readTexts(QWidget& widget, const QColor& background) {
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.show();
    QCoreApplication::processEvents();
    // The picture as scripts/screenshots draws it.
    QImage picture(widget.size() * kRatio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(kRatio);
    picture.fill(background);
    widget.render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    // Which of its pixels each text covers: where the two splitting
    // paintings differ.
    SplittingDevice whole(widget.size(), background, true);
    SplittingDevice bare(widget.size(), background, false);
    widget.render(&whole, QPoint(), QRegion(), QWidget::DrawChildren);
    widget.render(&bare, QPoint(), QRegion(), QWidget::DrawChildren);
    const QImage& with = whole.image();
    const QImage& without = bare.image();
    const QRect bounds = picture.rect().intersected(with.rect());
    std::vector<Reading> readings;
    for (const TextItem& item : whole.texts()) {
        if (item.text.trimmed().isEmpty())
            continue;
        const QRect area = item.area.adjusted(-1, -1, 1, 1).intersected(bounds);
        // The fill: the middle value, channel by channel, of a thin ring of
        // pixels around the text's box, which no stroke of it reaches.
        const QRect ring = area.adjusted(-4, -4, 4, 4).intersected(bounds);
        std::vector<int> reds, greens, blues;
        for (int y = ring.top(); y <= ring.bottom(); ++y)
            for (int x = ring.left(); x <= ring.right(); ++x) {
                if (area.contains(x, y))
                    continue;
                const QRgb pixel = picture.pixel(x, y);
                reds.push_back(qRed(pixel));
                greens.push_back(qGreen(pixel));
                blues.push_back(qBlue(pixel));
            }
        if (reds.empty())
            continue;
        const auto middle = [](std::vector<int>& values) {
            std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
            return values[values.size() / 2];
        };
        const QRgb fill = qRgb(middle(reds), middle(greens), middle(blues));
        // Whether the picture without texts differs clearly from the ring's
        // fill beneath (x, y): something other than the ring's fill lies
        // under the text there.
        const auto inHighlight = [&](int x, int y) {
            return contrast(without.pixel(x, y), fill) > 1.5;
        };
        Reading reading{item.text};
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const auto* inked = reinterpret_cast<const QRgb*>(with.constScanLine(y));
            const auto* filled = reinterpret_cast<const QRgb*>(without.constScanLine(y));
            for (int x = area.left(); x <= area.right(); ++x) {
                if (inked[x] == filled[x])
                    continue;
                // A highlight drawn behind the text alone (a selection) is
                // its fill there, though the ring around the box lies on
                // the field: the picture without the text holds it.
                const QRgb ink = picture.pixel(x, y);
                const QRgb beneath = inHighlight(x, y) ? filled[x] | 0xff000000u : fill;
                const double ratio = contrast(ink, beneath);
                if (ratio > reading.ratio)
                    reading = {item.text, ratio, ink, beneath};
            }
        }
        if (reading.ratio > 0)
            readings.push_back(reading);
    }
    return readings;
}

std::string describe(const Reading& reading) {
    std::ostringstream line;
    line.precision(3);
    line << "\"" << reading.text.toStdString() << "\" at " << reading.ratio << ":1 ("
         << hex(reading.ink) << " on " << hex(reading.fill) << ")";
    return line.str();
}

// "\"7ms\" at 3.66:1 (#7f8597 on #1f2230)" for each text below the least.
std::vector<std::string> faintTexts(QWidget& widget, const QColor& background) {
    std::vector<std::string> faint;
    for (const Reading& reading : readTexts(widget, background)) {
        if (reading.ratio >= kLeast)
            continue;
        faint.push_back(describe(reading));
    }
    return faint;
}

class PictureContrast : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The language preference is stored: keep it out of the user's folders.
        home = std::make_unique<tarn::testing::TemporaryFolder>("quiller-contrast");
        environment = std::make_unique<tarn::testing::EnvironmentScope>();
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            environment->set(variable, (home->path() / variable).string());
    }
    static void TearDownTestSuite() {
        tarn::language::setCurrent(tarn::TarnLanguage::en);
        environment.reset();
        home.reset();
    }

    static inline std::unique_ptr<tarn::testing::TemporaryFolder> home;
    static inline std::unique_ptr<tarn::testing::EnvironmentScope> environment;
};

// Gives `screen` the dark fill of the measure's own tests and a column to
// lay texts into.
QVBoxLayout* darkScreen(QWidget& screen) {
    screen.setAutoFillBackground(true);
    QPalette dark = screen.palette();
    dark.setColor(QPalette::Window, QColor(0x1c, 0x1f, 0x26));
    screen.setPalette(dark);
    return new QVBoxLayout(&screen);
}

// The measure itself: a grey that reads at about 3:1 on a dark fill is found,
// with its colours; white on it, and a text clipped out of sight, are not.
TEST_F(PictureContrast, TheMeasureFindsFaintTextOnItsFillAndPassesClearText) {
    QWidget screen;
    auto* layout = darkScreen(screen);
    const auto addLabel = [&](const char* text, const QColor& colour) {
        auto* label = new QLabel(QString::fromLatin1(text), &screen);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, colour);
        label->setPalette(palette);
        layout->addWidget(label);
        return label;
    };
    addLabel("Faint", QColor(0x5d, 0x62, 0x6e));
    addLabel("Clear", QColor(0xf4, 0xf4, 0xf4));
    QLabel* hidden = addLabel("Gone", QColor(0x40, 0x40, 0x40));
    hidden->setFixedHeight(0);
    screen.resize(200, 120);

    EXPECT_THAT(faintTexts(screen, QColor(0x1c, 0x1f, 0x26)),
                ElementsAre(HasSubstr("\"Faint\" at ")));
    const std::vector<Reading> readings = readTexts(screen, QColor(0x1c, 0x1f, 0x26));
    ASSERT_EQ(readings.size(), 2U);
    // The strongest pixel is the label's own colour on the window's.
    EXPECT_EQ(readings[0].ink, qRgb(0x5d, 0x62, 0x6e));
    EXPECT_EQ(readings[0].fill, qRgb(0x1c, 0x1f, 0x26));
    EXPECT_NEAR(readings[0].ratio, contrast(qRgb(0x5d, 0x62, 0x6e), qRgb(0x1c, 0x1f, 0x26)), 0.01);
}

// Selected text is read against the selection behind it, not against the
// field around it: dark ink on a bright selection in a dark field reads; a
// faint one on it is found.
TEST_F(PictureContrast, SelectedTextIsReadOnItsSelection) {
    const struct {
        const char* label;
        QColor ink;
        bool faint;
    } cases[] = {
        {"dark on the bright selection", QColor(0x10, 0x10, 0x14), false},
        {"faint on it", QColor(0x5a, 0x7a, 0xc0), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget screen;
        auto* layout = darkScreen(screen);
        auto* field = new QLineEdit(QStringLiteral("selected"), &screen);
        field->setFrame(false);
        QPalette palette = field->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Base, QColor(0x1c, 0x1f, 0x26));
            palette.setColor(group, QPalette::Text, QColor(0xf4, 0xf4, 0xf4));
            palette.setColor(group, QPalette::Highlight, QColor(0x7c, 0xa3, 0xfe));
            palette.setColor(group, QPalette::HighlightedText, c.ink);
        }
        field->setPalette(palette);
        layout->addWidget(field);
        screen.resize(200, 60);
        field->setSelection(0, 8);

        const std::vector<std::string> faint = faintTexts(screen, QColor(0x1c, 0x1f, 0x26));
        EXPECT_EQ(faint.empty(), !c.faint) << ::testing::PrintToString(faint);
    }
}

struct PictureInLanguage {
    std::string name;
    tarn::TarnLanguage language;
};

void PrintTo(const PictureInLanguage& picture, std::ostream* out) {
    *out << picture.name << " (" << tarn::rawValue(picture.language) << ")";
}

class PictureContrastOf : public PictureContrast,
                          public ::testing::WithParamInterface<PictureInLanguage> {};

TEST_P(PictureContrastOf, EveryTextReadsAtFourAndAHalfToOne) {
    const pictures::Picture* picture = nullptr;
    for (const pictures::Picture& entry : pictures::registeredPictures())
        if (entry.name == GetParam().name)
            picture = &entry;
    ASSERT_NE(picture, nullptr);
    tarn::language::setCurrent(GetParam().language);
    pictures::PictureContext context(GetParam().language);
    const std::unique_ptr<QWidget> widget = picture->render(context);
    ASSERT_NE(widget, nullptr);
    if (widget->size() == QSize(640, 480) || widget->size().isEmpty())
        widget->resize(widget->sizeHint().expandedTo(QSize(16, 16)));
    EXPECT_THAT(faintTexts(*widget, context.background), IsEmpty());
}

std::vector<PictureInLanguage> everyPictureInBothLanguages() {
    std::vector<PictureInLanguage> all;
    for (const tarn::TarnLanguage language : {tarn::TarnLanguage::en, tarn::TarnLanguage::tr})
        for (const pictures::Picture& picture : pictures::registeredPictures())
            all.push_back({picture.name, language});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Pictures, PictureContrastOf,
                         ::testing::ValuesIn(everyPictureInBothLanguages()),
                         [](const ::testing::TestParamInfo<PictureInLanguage>& param) {
                             return pictures::testNameOf(param.param.name) + "_" +
                                    std::string(tarn::rawValue(param.param.language));
                         });

} // namespace
} // namespace quiller
