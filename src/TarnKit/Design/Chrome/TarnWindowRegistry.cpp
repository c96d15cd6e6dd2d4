#include "TarnKit/Design/Chrome/TarnWindowRegistry.h"

#include <QApplication>
#include <QEvent>
#include <algorithm>

namespace tarn {
namespace {

constexpr const char* kPanelProperty = "tarnFloatingPanel";
// The window's last state without Qt::WindowMinimized, as an int.
constexpr const char* kRestoreStateProperty = "tarnRestoreState";

constexpr Qt::WindowStates kKeptStates = Qt::WindowMaximized | Qt::WindowFullScreen;
// Set on the windows Hide minimised; the value is true on the one that was
// active.
constexpr const char* kHiddenProperty = "tarnHiddenByHide";

// A window a person works in, not a menu, tool tip or splash.
bool isWorkWindow(const QWidget& widget) {
    if (!widget.isWindow())
        return false;
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet;
}

} // namespace

TarnWindowRegistry& TarnWindowRegistry::shared() {
    static auto* registry = new TarnWindowRegistry;
    return *registry;
}

TarnWindowRegistry::TarnWindowRegistry() {
    // Application-wide, so that windows are seen as they are constructed; the
    // filter looks at the event type first and is cheap for everything else.
    QCoreApplication::instance()->installEventFilter(this);
    for (QWidget* widget : QApplication::topLevelWidgets())
        registerWindow(widget);
}

void TarnWindowRegistry::registerWindow(QWidget* window) {
    if (window == nullptr || !window->isWindow())
        return;
    std::erase_if(m_windows, [](const QPointer<QWidget>& entry) { return entry.isNull(); });
    if (std::any_of(m_windows.begin(), m_windows.end(),
                    [window](const QPointer<QWidget>& entry) { return entry == window; }))
        return;
    m_windows.emplace_back(window);
    remember(*window);
}

std::vector<QWidget*> TarnWindowRegistry::windows() const {
    std::vector<QWidget*> result;
    for (const QPointer<QWidget>& entry : m_windows)
        if (entry && entry->isWindow())
            result.push_back(entry);
    return result;
}

void TarnWindowRegistry::markAsPanel(QWidget& window) {
    window.setProperty(kPanelProperty, true);
}

bool TarnWindowRegistry::isPanel(const QWidget& window) {
    return window.property(kPanelProperty).toBool();
}

bool TarnWindowRegistry::canBecomeMain(const QWidget& window) {
    return window.isWindow() && window.windowType() == Qt::Window && !isPanel(window);
}

void TarnWindowRegistry::remember(QWidget& window) {
    const Qt::WindowStates state = window.windowState();
    if (!(state & Qt::WindowMinimized))
        window.setProperty(kRestoreStateProperty, static_cast<int>(state & kKeptStates));
}

void TarnWindowRegistry::restoreFromMinimized(QWidget& window) {
    const Qt::WindowStates state = window.windowState();
    if (!(state & Qt::WindowMinimized))
        return;
    // Qt keeps the maximised flag beside the minimised one, but a window
    // manager may report the minimised state alone: the remembered state
    // decides then.
    Qt::WindowStates kept = state & kKeptStates;
    if (kept == Qt::WindowNoState) {
        const QVariant remembered = window.property(kRestoreStateProperty);
        if (remembered.isValid())
            kept = Qt::WindowStates(remembered.toInt()) & kKeptStates;
    }
    window.setWindowState(kept);
}

void TarnWindowRegistry::hideApplication() {
    const QWidget* active = QApplication::activeWindow();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!isWorkWindow(*window) || !window->isVisible() || window->isMinimized())
            continue;
        registerWindow(window);
        window->setProperty(kHiddenProperty, window == active);
        window->showMinimized();
    }
}

QWidget* TarnWindowRegistry::showHiddenWindows() {
    QWidget* front = nullptr;
    for (QWidget* window : windows()) {
        const QVariant hidden = window->property(kHiddenProperty);
        if (!hidden.isValid())
            continue;
        window->setProperty(kHiddenProperty, QVariant());
        // Closed since, or brought back by the user already.
        if (!window->isVisible() || !window->isMinimized())
            continue;
        restoreFromMinimized(*window);
        window->raise();
        if (hidden.toBool())
            front = window;
    }
    if (front != nullptr) {
        front->raise();
        front->activateWindow();
    }
    return front;
}

bool TarnWindowRegistry::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Create:
    case QEvent::ParentChange:
        if (watched->isWidgetType())
            registerWindow(static_cast<QWidget*>(watched));
        break;
    case QEvent::WindowStateChange:
        if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            auto& window = *static_cast<QWidget*>(watched);
            remember(window);
            // One window of a hidden application brought back by any way (the
            // window list of the desktop too) brings back the others.
            if (!window.isMinimized() && window.property(kHiddenProperty).isValid())
                showHiddenWindows();
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace tarn
