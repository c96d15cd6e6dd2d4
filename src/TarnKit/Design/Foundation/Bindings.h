#pragma once

// Binding widgets to state the views do not own. Two halves, kept apart:
//
// - bind*: the user's edits go to the model through `write`, from user
//   signals only (textEdited, activated, clicked). Never from textChanged or
//   currentIndexChanged, which also fire when the view refreshes and would
//   write the model back and save it again. A text edit writes on every
//   keystroke: the caller's `write` stores the value and calls persist(); no
//   delay could lose the last edit.
// - refresh: shows the model's value, only when it differs from what the
//   widget shows, with the widget's signals blocked. An editor whose text is
//   unchanged is left alone, so focus, the cursor, the selection and the undo
//   history survive; a changed text keeps focus and the cursor where it can,
//   and starts the undo history afresh: an undo must never write what was
//   typed into one text into another.
//
// Texts cross as UTF-8 std::string, the model's form.
//
// Threads: the GUI thread.

#include <QMetaObject>
#include <QString>
#include <functional>
#include <string>
#include <string_view>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace tarn::bindings {

// A change of a text: `removed` code units at `position` give way to
// `inserted`.
struct TextSplice {
    qsizetype position = 0;
    qsizetype removed = 0;
    QString inserted{};
};

using TextWriter = std::function<void(const std::string&)>;

// Lifts the field's length limit: a bound field holds its value whole. In a
// masked field (a password mode) Undo and Redo, by key or context menu, go
// through undoTyping and redoTyping.
void bindLineEdit(QLineEdit* edit, TextWriter write);
// Takes back (puts back) what was typed into the field since its history
// started, reported as an edit (textEdited), in every echo mode; nothing when
// there is nothing to take back. Qt's own undo in a masked field empties it
// and reports nothing, so the field and the value it edits would disagree.
void undoTyping(QLineEdit* edit);
void redoTyping(QLineEdit* edit);
bool canUndoTyping(QLineEdit* edit);
bool canRedoTyping(QLineEdit* edit);
// QPlainTextEdit has no signal for user edits alone: it writes on textChanged,
// which refresh() blocks. Change the editor's text only through refresh().
void bindPlainTextEdit(QPlainTextEdit* edit, TextWriter write);
// The same for a text that may be large: each user edit reaches `write` as
// the splice it made (positions in the editor's UTF-16 code units, line
// breaks as "\n"), so no keystroke reads the editor's whole text. Where the
// document describes a change it cannot account for, the splice replaces the
// whole text instead. Edits made by refresh() are not reported. The binding
// ends with the editor or when the connection returned is disconnected.
QMetaObject::Connection bindPlainTextEditSplices(QPlainTextEdit* edit,
                                                 std::function<void(const TextSplice&)> write);
// `write` receives the chosen row.
void bindComboBox(QComboBox* box, std::function<void(int)> write);
// A check box, switch or toggle button; `write` receives the new state.
void bindToggle(QAbstractButton* button, std::function<void(bool)> write);

// Starts the field's undo history afresh, its text, cursor and selection
// left as they are: for a field that now shows another record's value,
// which an undo must never write what was typed into the one before.
void startHistoryAfresh(QLineEdit* edit);
void startHistoryAfresh(QPlainTextEdit* edit);

// Each returns whether the widget changed.
bool refresh(QLineEdit* edit, std::string_view value);
bool refresh(QPlainTextEdit* edit, std::string_view value);
bool refresh(QComboBox* box, int index);
bool refresh(QAbstractButton* button, bool checked);
bool refresh(QLabel* label, std::string_view value);

// The editor's text exactly as typed: non-breaking spaces kept, paragraph
// separators as "\n" (QPlainTextEdit::toPlainText changes the former).
QString plainText(const QPlainTextEdit* edit);

// The smallest splice that turns `from` into `to`. Never splits a surrogate
// pair.
TextSplice spliceBetween(const QString& from, const QString& to);

// Whether a shown list's rows still stand for the model's rows, in order:
// then the view updates rows in place instead of rebuilding the list.
template <class Shown, class Rows, class IdentityOf>
bool sameIdentities(const Shown& shown, const Rows& rows, IdentityOf identityOf) {
    if (std::size(shown) != std::size(rows))
        return false;
    auto s = std::begin(shown);
    for (const auto& row : rows)
        if (!(*s++ == identityOf(row)))
            return false;
    return true;
}

} // namespace tarn::bindings
