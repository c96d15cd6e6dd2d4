#pragma once

// What an import sheet is made of: a title over an editor for the text to
// import and, at the trailing end of a row below, Cancel and the import
// button. The sheet names and styles the parts and decides what the buttons
// and closing do.
//
// Threads: the GUI thread.

class QFont;
class QLabel;
class QPlainTextEdit;
class QString;
class QWidget;

namespace tarn {
class TarnGlassButton;
class TarnPrimaryButton;
} // namespace tarn

namespace quiller {

struct ImportSheetParts {
    void setTexts(const QString& titleText, const QString& cancelText, const QString& confirmText);
    // For a sheet that has just opened: the editor takes the focus with its
    // whole text selected, so that what is typed or pasted replaces the
    // sample (or the draft left from before) instead of joining it.
    void focusDraft() const;

    QLabel* title = nullptr;
    QPlainTextEdit* editor = nullptr;
    tarn::TarnGlassButton* cancel = nullptr;
    tarn::TarnPrimaryButton* confirm = nullptr;
};

// Makes the parts on `surface` and lays them out in a column 18 from its
// edges and 12 apart; the two buttons stand `buttonSpacing` apart.
ImportSheetParts makeImportSheetParts(QWidget* surface, const QFont& titleFont, int buttonSpacing);

} // namespace quiller
