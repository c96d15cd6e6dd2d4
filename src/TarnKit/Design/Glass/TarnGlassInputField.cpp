#include "TarnKit/Design/Glass/TarnGlassInputField.h"

#include "TarnKit/Design/Foundation/TarnFonts.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QLineEdit>
#include <QPalette>
#include <cmath>

namespace tarn {
namespace {

QString cssColour(const TarnColor& colour) {
    return qColor(colour).name(QColor::HexArgb);
}

QString pixels(double value) {
    return QString::number(std::lround(std::max(value, 0.0))) + QStringLiteral("px");
}

} // namespace

void setGlassTextColours(QWidget* field) {
    QPalette palette = field->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, qColor(TarnGlassTokens::textPrimary));
        // Secondary rather than muted: a field over the ground's lightest
        // corner is light enough that muted text reads at under 4:1 on it.
        palette.setColor(group, QPalette::PlaceholderText, qColor(TarnGlassTokens::textSecondary));
    }
    field->setPalette(palette);
}

void tarnGlassInputField(QLineEdit* field, double cornerRadius, double horizontalPadding,
                         double verticalPadding) {
    field->setFrame(false);
    field->setFont(fonts::system(12.5));
    setGlassTextColours(field);
    // The style sheet's border lies inside the widget's rectangle, as the
    // border of every glass control does.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; "
                                        "border-radius: %3; padding: %4 %5; }")
                             .arg(cssColour(TarnGlassTokens::surface2),
                                  cssColour(TarnGlassTokens::borderSubtle), pixels(cornerRadius),
                                  pixels(verticalPadding), pixels(horizontalPadding)));
}

} // namespace tarn
