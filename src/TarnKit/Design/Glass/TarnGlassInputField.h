#pragma once

class QLineEdit;
class QWidget;

namespace tarn {

// Dresses a line edit as a glass field: no platform frame, 12.5-pixel regular
// text in textPrimary (placeholder in textSecondaryOnFill), the given padding, a surface2 fill
// and a subtle border in a rounded rectangle. Main thread.
void tarnGlassInputField(QLineEdit* field, double cornerRadius, double horizontalPadding,
                         double verticalPadding);

// Gives a text field or editor its text in textPrimary, its placeholder in
// textSecondaryOnFill, and both in textMuted while disabled, through its palette. A style sheet
// that set the text's colour instead would draw the placeholder in that colour at half its opacity,
// which reads at about 3:1 on glass. Main thread.
void setGlassTextColours(QWidget* field);

} // namespace tarn
