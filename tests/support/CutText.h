#pragma once

// Finds text a person would see cut: every visible button and one-line label
// under a window that is narrower or lower than its text needs (drawn with an
// ellipsis or clipped), and every one that its window or an ancestor cuts
// off (laid beyond the window's edge). Controls inside a scroll area are
// judged by their own size only: scrolling them out of view cuts nothing.
//
//     EXPECT_THAT(tarn::testing::cutTexts(window), IsEmpty());
//
// Widget tests only. Threads: the GUI thread.

#include "support/PointerInput.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <string>
#include <vector>

namespace tarn::testing {

namespace detail {

inline bool insideScrollArea(const QWidget* widget) {
    for (const QWidget* parent = widget->parentWidget(); parent && !parent->isWindow();
         parent = parent->parentWidget())
        if (qobject_cast<const QAbstractScrollArea*>(parent))
            return true;
    return false;
}

// The text a widget shows on one line, or nothing to judge.
inline QString shownOneLineText(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        if (const auto* tool = qobject_cast<const QToolButton*>(widget);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return {};
        return button->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return label->wordWrap() ? QString() : label->text();
    return {};
}

} // namespace detail

// "QLabel \"title\" in X: 96 px for a text of 120 px (\"Schema…\")" for each
// cut text under `root` (itself included).
inline std::vector<std::string> cutTexts(QWidget* root) {
    std::vector<std::string> faults;
    QWidget* window = shownWindow(root);
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (const QWidget* widget : widgets) {
        if (widget->window() != window || !widget->isVisible())
            continue;
        const QString text = detail::shownOneLineText(widget);
        if (text.trimmed().isEmpty())
            continue;
        const std::string name = describeWidget(widget) + " (\"" + text.toStdString() + "\")";
        // The widget's own measure of its text with its padding; a pixel of
        // rounding between that measure and the layout's is no cut.
        const QSize needed = widget->sizeHint();
        if (widget->width() + 1 < needed.width() || widget->height() + 1 < needed.height()) {
            faults.push_back(name + ": " + std::to_string(widget->width()) + " by " +
                             std::to_string(widget->height()) + " px for " +
                             std::to_string(needed.width()) + " by " +
                             std::to_string(needed.height()));
            continue;
        }
        if (detail::insideScrollArea(widget))
            continue;
        const QRect visible = unclippedWindowRect(widget);
        if (visible.size() != widget->size())
            faults.push_back(name + ": only " + std::to_string(visible.width()) + " by " +
                             std::to_string(visible.height()) + " px of " +
                             std::to_string(widget->width()) + " by " +
                             std::to_string(widget->height()) + " inside its window");
    }
    return faults;
}

} // namespace tarn::testing
