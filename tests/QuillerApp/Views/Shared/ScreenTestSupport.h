#pragma once

// Driving a tab screen in a widget test the way a person does: typing one
// character per event-loop turn into the focused window, clicking through the
// window, finding widgets by objectName.

#include "support/PointerInput.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace quiller::testing {

// The one child named `name`; throws when there is none, so a renamed widget
// fails the test at once instead of crashing it.
template <class T> T* child(const QWidget* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromUtf8(name));
    if (!found)
        throw std::runtime_error(std::string("no widget named ") + name);
    return found;
}

// Each character as a key press in the focused window, then the rest of its
// event-loop turn.
inline void typeText(QWidget* widget, const QString& text) {
    tarn::testing::focusInWindow(widget);
    tarn::testing::typeInFocusedWindow(text);
}

// Selects everything in the field and deletes it, as a person clears a field.
inline void clearField(QLineEdit* field) {
    tarn::testing::focusInWindow(field);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_A, Qt::ControlModifier);
    tarn::testing::pressKeyInFocusedWindow(Qt::Key_Delete);
}

// A click through the window at the control's centre.
inline void click(QWidget* widget) {
    tarn::testing::clickThroughWindow(widget);
}

inline std::string shown(const QString& text) {
    return text.toStdString();
}

} // namespace quiller::testing
