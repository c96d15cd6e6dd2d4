#include "TarnKit/Design/Foundation/Bindings.h"

#include "TarnKit/PlatformQt/QtConversions.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace tarn::bindings {

namespace {

// Runs `step` with the field in the normal echo mode, where Qt's history
// takes back and puts back what was typed and reports it as an edit. In a
// password mode Qt's undo empties the field instead, reporting no edit, and
// its redo does nothing. Nothing is painted in between.
template <class Step> auto withTypingHistory(QLineEdit* edit, Step step) {
    const QLineEdit::EchoMode mode = edit->echoMode();
    if (mode != QLineEdit::Normal)
        edit->setEchoMode(QLineEdit::Normal);
    struct Restore {
        QLineEdit* edit;
        QLineEdit::EchoMode mode;
        ~Restore() { edit->setEchoMode(mode); }
    } restore{edit, mode};
    return step();
}

// Routes a masked field's Undo and Redo (keys and context menu) through
// undoTyping and redoTyping.
class MaskedFieldHistory final : public QObject {
public:
    explicit MaskedFieldHistory(QLineEdit* edit) : QObject(edit), m_edit(edit) {
        edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_edit || m_edit->echoMode() == QLineEdit::Normal)
            return false;
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Undo)) {
                undoTyping(m_edit);
                return true;
            }
            if (key->matches(QKeySequence::Redo)) {
                redoTyping(m_edit);
                return true;
            }
            return false;
        }
        if (event->type() == QEvent::ContextMenu && !m_edit->isReadOnly()) {
            QMenu* menu = m_edit->createStandardContextMenu();
            menu->setAttribute(Qt::WA_DeleteOnClose);
            // Qt's menu of an editable field starts with Undo and Redo.
            const QList<QAction*> items = menu->actions();
            if (items.size() >= 2) {
                rewire(items[0], canUndoTyping(m_edit), &undoTyping);
                rewire(items[1], canRedoTyping(m_edit), &redoTyping);
            }
            menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
        return false;
    }

private:
    void rewire(QAction* item, bool enabled, void (*step)(QLineEdit*)) {
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        QObject::connect(item, &QAction::triggered, m_edit, [edit = m_edit, step] { step(edit); });
        item->setEnabled(enabled);
    }

    QLineEdit* m_edit;
};

} // namespace

void bindLineEdit(QLineEdit* edit, TextWriter write) {
    // The field's own limit of 32,767 characters would cut a longer value
    // shown in it, and a paste, with no word; the first edit then writes the
    // cut text over the whole one.
    edit->setMaxLength(std::numeric_limits<int>::max());
    QObject::connect(
        edit, &QLineEdit::textEdited, edit,
        [write = std::move(write)](const QString& text) { write(qt::toStdString(text)); });
    // Whatever echo mode the field is given, now or later.
    new MaskedFieldHistory(edit);
}

void undoTyping(QLineEdit* edit) {
    withTypingHistory(edit, [edit] { edit->undo(); });
}

void redoTyping(QLineEdit* edit) {
    withTypingHistory(edit, [edit] { edit->redo(); });
}

bool canUndoTyping(QLineEdit* edit) {
    return withTypingHistory(edit, [edit] { return edit->isUndoAvailable(); });
}

bool canRedoTyping(QLineEdit* edit) {
    return withTypingHistory(edit, [edit] { return edit->isRedoAvailable(); });
}

void bindPlainTextEdit(QPlainTextEdit* edit, TextWriter write) {
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit,
                     [edit, write = std::move(write)] { write(qt::toStdString(plainText(edit))); });
}

QMetaObject::Connection bindPlainTextEditSplices(QPlainTextEdit* edit,
                                                 std::function<void(const TextSplice&)> write) {
    QTextDocument* document = edit->document();
    // The text's length when the last change was reported: the next change
    // must account for the difference.
    auto length = std::make_shared<qsizetype>(document->characterCount() - 1);
    return QObject::connect(
        document, &QTextDocument::contentsChange, edit,
        [edit, document, length, write = std::move(write)](int position, int removed, int added) {
            const qsizetype before = *length;
            // Without the paragraph separator that closes every document.
            const qsizetype after = document->characterCount() - 1;
            *length = after;
            if (edit->signalsBlocked())
                return;
            // The document may count that closing separator on both sides.
            const qsizetype over = std::max<qsizetype>(0, qsizetype{position} + added - after);
            const qsizetype inserted = added - over;
            const qsizetype gone = removed - over;
            if (position < 0 || inserted < 0 || gone < 0 || position + gone > before ||
                before - gone + inserted != after) {
                write(TextSplice{0, before, plainText(edit)});
                return;
            }
            QTextCursor cursor(document);
            cursor.setPosition(position);
            cursor.setPosition(static_cast<int>(position + inserted), QTextCursor::KeepAnchor);
            QString text = cursor.selectedText();
            text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
            write(TextSplice{position, gone, std::move(text)});
        });
}

void bindComboBox(QComboBox* box, std::function<void(int)> write) {
    QObject::connect(box, &QComboBox::activated, box, std::move(write));
}

void bindToggle(QAbstractButton* button, std::function<void(bool)> write) {
    QObject::connect(button, &QAbstractButton::clicked, button, std::move(write));
}

QString plainText(const QPlainTextEdit* edit) {
    QString text = edit->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

TextSplice spliceBetween(const QString& from, const QString& to) {
    const qsizetype shorter = std::min(from.size(), to.size());
    qsizetype prefix = 0;
    while (prefix < shorter && from[prefix] == to[prefix])
        ++prefix;
    // A shared high surrogate whose low half differs belongs to the change.
    if (prefix > 0 && from[prefix - 1].isHighSurrogate())
        --prefix;
    qsizetype suffix = 0;
    while (suffix < shorter - prefix &&
           from[from.size() - 1 - suffix] == to[to.size() - 1 - suffix])
        ++suffix;
    if (suffix > 0 && from[from.size() - suffix].isLowSurrogate())
        --suffix;
    return TextSplice{prefix, from.size() - prefix - suffix,
                      to.mid(prefix, to.size() - prefix - suffix)};
}

bool refresh(QLineEdit* edit, std::string_view value) {
    const QString wanted = qt::toQString(value);
    const QString shown = edit->text();
    if (shown == wanted)
        return false;
    const QSignalBlocker blocker(edit);
    const TextSplice splice = spliceBetween(shown, wanted);
    const qsizetype cursor = edit->cursorPosition();
    // setText() starts the undo history afresh: what it held was typed into
    // another text, and an undo would write it into this one.
    edit->setText(wanted);
    qsizetype moved = cursor;
    if (cursor >= splice.position + splice.removed)
        moved = cursor + splice.inserted.size() - splice.removed;
    else if (cursor > splice.position)
        moved = splice.position + splice.inserted.size();
    edit->setCursorPosition(static_cast<int>(std::min(moved, wanted.size())));
    return true;
}

bool refresh(QPlainTextEdit* edit, std::string_view value) {
    const QString wanted = qt::toQString(value);
    const QString shown = plainText(edit);
    if (shown == wanted)
        return false;
    const QSignalBlocker blocker(edit);
    const TextSplice splice = spliceBetween(shown, wanted);
    // An edit through a cursor of our own, so that the editor's cursor moves
    // with the text around it; with the history off, which also empties it:
    // what it held was typed into another text.
    QTextDocument* const document = edit->document();
    const bool undoable = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor cursor(document);
    cursor.setPosition(static_cast<int>(splice.position));
    cursor.setPosition(static_cast<int>(splice.position + splice.removed), QTextCursor::KeepAnchor);
    cursor.insertText(splice.inserted);
    document->setUndoRedoEnabled(undoable);
    return true;
}

void startHistoryAfresh(QLineEdit* edit) {
    if (!edit->isUndoAvailable() && !edit->isRedoAvailable())
        return;
    const QSignalBlocker blocker(edit);
    const QString text = edit->text();
    const int cursor = edit->cursorPosition();
    const int start = edit->selectionStart();
    const int length = edit->selectionLength();
    // setText() empties the history; through another text, so that it does
    // whatever it makes of an equal one.
    edit->setText(QString());
    edit->setText(text);
    if (start >= 0 && length > 0) {
        // The cursor stays at the end of the selection it was at.
        if (cursor == start)
            edit->setSelection(start + length, -length);
        else
            edit->setSelection(start, length);
    } else {
        edit->setCursorPosition(cursor);
    }
}

void startHistoryAfresh(QPlainTextEdit* edit) {
    QTextDocument* const document = edit->document();
    if (!document->isUndoRedoEnabled())
        return;
    // Turning the history off empties it.
    document->setUndoRedoEnabled(false);
    document->setUndoRedoEnabled(true);
}

bool refresh(QComboBox* box, int index) {
    if (box->currentIndex() == index)
        return false;
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(index);
    return true;
}

bool refresh(QAbstractButton* button, bool checked) {
    if (button->isChecked() == checked)
        return false;
    const QSignalBlocker blocker(button);
    button->setChecked(checked);
    return true;
}

bool refresh(QLabel* label, std::string_view value) {
    const QString wanted = qt::toQString(value);
    if (label->text() == wanted)
        return false;
    label->setText(wanted);
    return true;
}

} // namespace tarn::bindings
