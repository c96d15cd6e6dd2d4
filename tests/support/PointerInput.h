#pragma once

// Input for widget tests, delivered the way a person's pointer and keyboard
// deliver it: a click goes to the control's top-level window at the control's
// position and Qt's hit testing picks the receiver, so a control covered by
// another widget, or inside one that is transparent for the mouse, is not
// reached (the test fails and names what took the press). Keys go to the
// window that has the focus, and from there to its focus widget.
//
//     tarn::testing::clickThroughWindow(child<QAbstractButton>(view, "sendButton"));
//     tarn::testing::pressKeyInFocusedWindow(Qt::Key_Q, Qt::ControlModifier);
//     EXPECT_THAT(tarn::testing::controlsOutOfPointerReach(window), IsEmpty());
//
// Widget tests only (they need the QApplication of QtTestMain). Threads: the
// GUI thread.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace tarn::testing {

// "QPushButton \"sendButton\" in TarnFeedbackSheet \"feedbackSheet\"": enough
// to find a widget that has no name of its own.
inline std::string describeWidget(const QWidget* widget) {
    if (!widget)
        return "nothing";
    const auto one = [](const QWidget* w) {
        std::string text = w->metaObject()->className();
        if (!w->objectName().isEmpty())
            text += " \"" + w->objectName().toStdString() + "\"";
        return text;
    };
    std::string text = one(widget);
    for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (!parent->objectName().isEmpty() || parent->isWindow()) {
            text += " in " + one(parent);
            break;
        }
    }
    return text;
}

// The window of `widget`, shown and exposed: only a shown window takes input.
inline QWidget* shownWindow(QWidget* widget) {
    QWidget* window = widget->window();
    if (!window->isVisible())
        window->show();
    if (window->windowHandle())
        static_cast<void>(QTest::qWaitForWindowExposed(window->windowHandle()));
    QCoreApplication::processEvents();
    return window;
}

// The widget a press at `windowPoint` (in the window's coordinates) goes to,
// as the window's own event handling picks it.
inline QWidget* pointerReceiverAt(QWidget* window, QPoint windowPoint) {
    QWidget* receiver = window->childAt(windowPoint);
    return receiver ? receiver : window;
}

// The part of `widget` that is inside every ancestor up to its window, in
// the window's coordinates: what a pointer can be over at all.
inline QRect unclippedWindowRect(const QWidget* widget) {
    const QWidget* window = widget->window();
    QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* parent = widget->parentWidget(); parent && parent != window;
         parent = parent->parentWidget())
        area &= QRect(parent->mapTo(window, QPoint(0, 0)), parent->size());
    return area & window->rect();
}

namespace detail {

// Where `at` (in `control`'s coordinates; its visible centre when absent)
// lies in its shown window, after checking that a press there reaches it.
inline std::optional<QPoint> reachablePoint(QWidget* control, std::optional<QPoint> at) {
    if (!control) {
        ADD_FAILURE() << "no control to press";
        return std::nullopt;
    }
    QWidget* window = shownWindow(control);
    if (!control->isVisible()) {
        ADD_FAILURE() << describeWidget(control) << " is not visible";
        return std::nullopt;
    }
    const QPoint point = at ? control->mapTo(window, *at) : unclippedWindowRect(control).center();
    QWidget* receiver = pointerReceiverAt(window, point);
    if (receiver != control && !control->isAncestorOf(receiver)) {
        ADD_FAILURE() << "a pointer cannot reach " << describeWidget(control)
                      << ": the press goes to " << describeWidget(receiver);
        return std::nullopt;
    }
    if (!window->windowHandle()) {
        ADD_FAILURE() << describeWidget(window) << " has no window";
        return std::nullopt;
    }
    return point;
}

} // namespace detail

// A click (press and release) through the window at `at` in the control's
// coordinates, or at the centre of its visible part.
inline void clickThroughWindow(QWidget* control, std::optional<QPoint> at = std::nullopt,
                               Qt::MouseButton button = Qt::LeftButton,
                               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const std::optional<QPoint> point = detail::reachablePoint(control, at);
    if (!point)
        return;
    QTest::mouseClick(control->window()->windowHandle(), button, modifiers, *point);
    QCoreApplication::processEvents();
}

inline void doubleClickThroughWindow(QWidget* control, std::optional<QPoint> at = std::nullopt) {
    const std::optional<QPoint> point = detail::reachablePoint(control, at);
    if (!point)
        return;
    QTest::mouseDClick(control->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, *point);
    QCoreApplication::processEvents();
}

// The steps of a drag: press on the control, move and release anywhere in
// its window (points in the control's coordinates).
inline void pressThroughWindow(QWidget* control, std::optional<QPoint> at = std::nullopt,
                               Qt::MouseButton button = Qt::LeftButton) {
    const std::optional<QPoint> point = detail::reachablePoint(control, at);
    if (!point)
        return;
    QTest::mousePress(control->window()->windowHandle(), button, Qt::NoModifier, *point);
    QCoreApplication::processEvents();
}
inline void moveThroughWindow(QWidget* control, QPoint at) {
    QWidget* window = shownWindow(control);
    QTest::mouseMove(window->windowHandle(), control->mapTo(window, at));
    QCoreApplication::processEvents();
}
inline void releaseThroughWindow(QWidget* control, QPoint at,
                                 Qt::MouseButton button = Qt::LeftButton) {
    QWidget* window = shownWindow(control);
    QTest::mouseRelease(window->windowHandle(), button, Qt::NoModifier, control->mapTo(window, at));
    QCoreApplication::processEvents();
}

// Opens the combo box with a click and clicks the row in its popup list, as
// a person picks an entry.
inline void chooseInComboBox(QComboBox* box, int row) {
    clickThroughWindow(box);
    QAbstractItemView* list = box->view();
    if (!list->isVisible()) {
        ADD_FAILURE() << "the popup of " << describeWidget(box) << " did not open";
        return;
    }
    // The popup ignores a release for a double-click interval after it
    // opens, so that the click that opened it chooses nothing; a person's
    // second click comes later than that.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QModelIndex index = box->model()->index(row, box->modelColumn(), box->rootModelIndex());
    list->scrollTo(index);
    clickThroughWindow(list->viewport(), list->visualRect(index).center());
}

// Clicks `action` in `menu`, which a click or a key has opened (or which is
// opened here at the pointer's place, as a context menu would be).
inline void chooseInMenu(QMenu* menu, QAction* action) {
    if (!menu->isVisible()) {
        menu->popup(QCursor::pos());
        static_cast<void>(QTest::qWaitForWindowExposed(menu));
    }
    const QRect area = menu->actionGeometry(action);
    if (area.isEmpty()) {
        ADD_FAILURE() << "the menu has no visible item " << action->text().toStdString();
        return;
    }
    clickThroughWindow(menu, area.center());
}

// Makes `widget`'s window the active one and gives `widget` the focus, as a
// person's click into a field would.
inline void focusInWindow(QWidget* widget) {
    QWidget* window = shownWindow(widget);
    if (!window->isActiveWindow() || QGuiApplication::focusWindow() != window->windowHandle()) {
        window->activateWindow();
        static_cast<void>(QTest::qWaitForWindowActive(window, 2000));
    }
    widget->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
}

// Makes `widget`'s window the active one without choosing its focus widget:
// keys then go where the window itself put the focus, as when it has just
// opened in front of a person.
inline void activateWindowOf(QWidget* widget) {
    QWidget* window = shownWindow(widget);
    if (!window->isActiveWindow() || QGuiApplication::focusWindow() != window->windowHandle()) {
        window->activateWindow();
        static_cast<void>(QTest::qWaitForWindowActive(window, 2000));
    }
    QCoreApplication::processEvents();
}

// A key press and release in the window that has the focus, through the
// platform's key handling (shortcuts first, then the focus widget), within
// the current event-loop turn: what the key posts runs when the caller ends
// the turn.
inline void sendKeyToFocusedWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                                   const QString& text = QString()) {
    QWindow* window = QGuiApplication::focusWindow();
    if (!window) {
        ADD_FAILURE() << "no window has the focus";
        return;
    }
    qt_handleKeyEvent(window, QEvent::KeyPress, key, modifiers, text);
    qt_handleKeyEvent(window, QEvent::KeyRelease, key, modifiers, text);
}

// The same, then the rest of the event-loop turn.
inline void pressKeyInFocusedWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    sendKeyToFocusedWindow(key, modifiers);
    QCoreApplication::processEvents();
}

// Each character as a key press in the focused window, then the rest of its
// event-loop turn, as a person types. Any character, Turkish letters too.
inline void typeInFocusedWindow(const QString& text) {
    for (const QChar character : text) {
        const char16_t upper = character.toUpper().unicode();
        const auto key = upper < 0x80 ? static_cast<Qt::Key>(upper) : Qt::Key_unknown;
        sendKeyToFocusedWindow(key, Qt::NoModifier, QString(character));
        QCoreApplication::processEvents();
    }
}
inline void typeInFocusedWindow(const char* utf8) {
    typeInFocusedWindow(QString::fromUtf8(utf8));
}

// Whether a person would point at `widget` to use it: buttons, fields, lists,
// sliders, tabs, and any widget that takes the focus by a click or shows the
// pointing hand.
inline bool isPointerControl(const QWidget* widget) {
    if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
        qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QComboBox*>(widget) ||
        qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QTabBar*>(widget) ||
        qobject_cast<const QAbstractScrollArea*>(widget))
        return true;
    if (widget->focusPolicy() & Qt::ClickFocus)
        return true;
    return widget->testAttribute(Qt::WA_SetCursor) &&
           widget->cursor().shape() == Qt::PointingHandCursor;
}

// Every visible, enabled control under `root` (itself included) whose centre a
// pointer cannot reach: the press there goes to a widget that is neither the
// control nor inside it. A control that is transparent for the mouse on
// purpose (a badge drawn on a button) is no control; one inside a transparent
// parent is unreachable. Controls scrolled out of view are left out.
inline std::vector<std::string> controlsOutOfPointerReach(QWidget* root) {
    std::vector<std::string> faults;
    QWidget* window = shownWindow(root);
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* control : widgets) {
        if (control->window() != window || !control->isVisible() || !control->isEnabled() ||
            control->testAttribute(Qt::WA_TransparentForMouseEvents) || !isPointerControl(control))
            continue;
        const QRect area = unclippedWindowRect(control);
        if (area.isEmpty())
            continue;
        QWidget* receiver = pointerReceiverAt(window, area.center());
        if (receiver != control && !control->isAncestorOf(receiver))
            faults.push_back(describeWidget(control) + " is covered by " +
                             describeWidget(receiver));
    }
    return faults;
}

} // namespace tarn::testing
