#pragma once

// What an import sheet is made of: a title over an editor for the text to
// import and, at the trailing end of a row below, Cancel and the import
// button. The sheet names and styles the parts and decides what the buttons
// and closing do. A pasted document is often one long line (minified JSON),
// and may be tens of megabytes: the editor is the one every request text
// uses (PiecedTextEdit), with display pieces for long lines, a large paste
// laid in over several turns and an undo history of the user's steps.
//
// Threads: the GUI thread.

#include <QtGlobal>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QFont;
class QLabel;
class QString;
class QWidget;

namespace tarn {
class TarnGlassButton;
class TarnPrimaryButton;
} // namespace tarn

namespace quiller {

class PiecedTextEdit;

class ImportDraftWriter;

struct ImportSheetParts {
    // A draft of up to this many code units is written on every edit; its
    // conversion takes a millisecond or two.
    static constexpr qsizetype eagerDraftLength = qsizetype{1} << 20;

    void setTexts(const QString& titleText, const QString& cancelText, const QString& confirmText);
    // Shows `draft` in the editor unless it shows it already; writes nothing
    // back, and a draft still being written gives way to it: write it first
    // (writePendingDraft) where it is what `draft` is read from.
    void showDraft(std::string_view draft) const;
    // The same with a draft that no one changes while it is shared: a large
    // one goes into the editor without a copy.
    void showDraft(std::shared_ptr<const std::string> draft) const;
    // Calls `write` with the whole text after the user's edits. The text is
    // the one typed or pasted, byte for byte, whatever display pieces its
    // long lines are shown in. A text longer than eagerDraftLength is
    // converted a slice per turn of the event loop after the edit and
    // written once whole: converting tens of megabytes on every edit would
    // hold the window.
    void bindDraft(std::function<void(std::string)> write) const;
    // Writes at once a draft still being converted, for whatever reads it
    // next (an import, a sheet that closes or opens again).
    void writePendingDraft() const;
    bool isDraftPending() const;
    // For a sheet that has just opened: the editor takes the focus with its
    // whole text selected, so that what is typed or pasted replaces the
    // sample (or the draft left from before) instead of joining it.
    void focusDraft() const;

    QLabel* title = nullptr;
    PiecedTextEdit* editor = nullptr;
    tarn::TarnGlassButton* cancel = nullptr;
    tarn::TarnPrimaryButton* confirm = nullptr;
    // Belongs to the editor.
    ImportDraftWriter* draftWriter = nullptr;
};

// Makes the parts on `surface` and lays them out in a column 18 from its
// edges and 12 apart; the two buttons stand `buttonSpacing` apart.
ImportSheetParts makeImportSheetParts(QWidget* surface, const QFont& titleFont, int buttonSpacing);

} // namespace quiller
