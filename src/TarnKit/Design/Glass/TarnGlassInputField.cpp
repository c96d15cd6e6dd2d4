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
        // A field over the ground's lightest corner is among the lightest
        // fills: secondary text reads at under 4.5:1 on it, muted at under 4.
        palette.setColor(group, QPalette::PlaceholderText,
                         qColor(TarnGlassTokens::textSecondaryOnFill));
    }
    // A disabled field's text fades as a disabled button's label does, to
    // the muted colour, which still reads at 4.5:1 on its faded fill.
    for (const auto role : {QPalette::Text, QPalette::PlaceholderText})
        palette.setColor(QPalette::Disabled, role, qColor(TarnGlassTokens::textMuted));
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
