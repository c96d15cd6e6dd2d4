#include "TarnKit/Design/Glass/TarnToastBanner.h"

#include "TarnKit/Design/Foundation/TarnFonts.h"
#include "TarnKit/Design/Foundation/TarnSymbols.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Platform/SymbolName.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <string>
#include <utility>

namespace tarn {
namespace {

constexpr int kSymbolSize = 14;
constexpr int kMinimumTextWidth = 80;

// The symbol painted from its outline at paint time, so it stays crisp at any
// device pixel ratio.
class SymbolView : public QWidget {
public:
    SymbolView(std::string name, QColor colour, QWidget* parent)
        : QWidget(parent), m_name(std::move(name)), m_colour(colour) {
        setFixedSize(kSymbolSize, kSymbolSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintSymbol(painter, m_name, rect(), m_colour);
    }

private:
    std::string m_name;
    QColor m_colour;
};

} // namespace

TarnToastBanner::TarnToastBanner(const QString& message, Tone tone, QWidget* parent,
                                 bool dismissable)
    : QWidget(parent), m_message(message), m_tone(tone), m_dismissable(dismissable) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);

    auto* symbol = new SymbolView(symbolName().toStdString(), symbolColor(), this);
    symbol->setObjectName(QStringLiteral("toastSymbol"));
    row->addWidget(symbol, 0, Qt::AlignVCenter);

    auto* text = new QLabel(message, this);
    text->setObjectName(QStringLiteral("toastMessage"));
    text->setTextFormat(Qt::PlainText);
    text->setFont(fonts::font(TarnTextStyle::callout, QFont::Medium));
    QPalette textPalette = text->palette();
    textPalette.setColor(QPalette::WindowText, Qt::white);
    text->setPalette(textPalette);
    row->addWidget(text, 0, Qt::AlignVCenter);
    if (dismissable) {
        // A notice names a file: it wraps rather than running off the
        // window, and the close button keeps its place at the end.
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        // A path wider than the window has no place to wrap: it is cut at
        // the end (and copied whole) rather than pushing the button out.
        text->setMinimumWidth(kMinimumTextWidth);
        auto* close = new QToolButton(this);
        close->setObjectName(QStringLiteral("toastDismissButton"));
        close->setIcon(symbolIcon("xmark", Qt::white, 11));
        close->setIconSize(QSize(11, 11));
        close->setAutoRaise(true);
        close->setCursor(Qt::PointingHandCursor);
        close->setStyleSheet(
            QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
        connect(close, &QToolButton::clicked, this, &TarnToastBanner::dismissRequested);
        row->addWidget(close, 0, Qt::AlignVCenter);
    }

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(qColor(TarnColor::black(0.35)));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
}

QString TarnToastBanner::symbolName() const {
    const std::string_view name = isError() ? symbolNamed("exclamationmark.triangle.fill")
                                            : symbolNamed("checkmark.circle.fill");
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QColor TarnToastBanner::symbolColor() const {
    return qColor(isError() ? TarnGlassTokens::warning : TarnGlassTokens::success);
}

void TarnToastBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGlassShape(painter, rect(), capsuleRadius(rect()), qColor(TarnColor::black(0.84)),
                    qColor(TarnGlassTokens::borderSubtle));
}

} // namespace tarn
