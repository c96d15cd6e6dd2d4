#pragma once

// The smallest pieces the suite's sheets and the application's screens both
// build from: localised texts, plain labels and the colour of a widget's text,
// columns, glass card columns and bare icon buttons.
//
// Threads: the GUI thread.

#include "TarnKit/Localization/TarnLanguage.h"

#include <QString>
#include <functional>
#include <string_view>

class QAbstractButton;
class QColor;
class QFont;
class QIcon;
class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace tarn {

class TarnGlassCard;

// The text for `language` from its English and Turkish literals.
QString viewText(std::string_view en, std::string_view tr, TarnLanguage language);

// A plain-text label in `font` and `colour`.
QLabel* makeLabel(const QFont& font, const QColor& colour, QWidget* parent = nullptr);
// Sets the colour a widget draws its text in (labels, fields, toggles, buttons).
void setTextColour(QWidget* widget, const QColor& colour);

// A column layout on `owner` without margins.
QVBoxLayout* columnLayout(QWidget* owner, int spacing);

// A glass card around a column of widgets `spacing` apart.
struct CardColumn {
    TarnGlassCard* card = nullptr;
    QWidget* content = nullptr;
    QVBoxLayout* column = nullptr;
};
CardColumn makeCardColumn(const char* name, double padding, double cornerRadius, int spacing);

// A button that is only its icon, `size` pixels square: no bezel, no fill.
QToolButton* makeBareIconButton(const QIcon& icon, int size, QWidget* parent = nullptr);

// The keys that make `sheet` usable from the keyboard alone, beside Tab
// (which its multi-line editors must pass on: setTabChangesFocus): Ctrl+Return
// or Ctrl+Enter anywhere in it presses the button `mainButton` returns (none
// where it returns null, or a hidden or disabled one), and Return or Enter on
// a focused button of the sheet presses that button, as Space does.
void bindSheetKeys(QWidget* sheet, std::function<QAbstractButton*()> mainButton);

} // namespace tarn
