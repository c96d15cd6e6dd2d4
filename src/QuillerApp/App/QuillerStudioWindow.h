#pragma once

// The studio window: one per application, identified as "studio", titled
// "Quiller — by Corvane", 1280 by 800 at first and never smaller than 1120 by
// 700, showing the studio view. Where the shown screen needs more (the
// workbench with its schema drawer open, a header in a longer language), the
// minimum grows to what the screen's layout needs, so that no pane is ever
// laid under another and no text is cut; the window widens only as far as
// that need, never past the screen it is on (a window already wider than its
// screen does not widen at all), and it moves back onto the screen where
// widening took it over the edge. When the need falls again, a window the
// need widened returns to the width it had, unless the user resized it since.
//
// Threads: the GUI thread. The view model and the bridge must outlive it.

#include <QWidget>
#include <optional>

namespace quiller {

class MainQuillerStudioView;
class QuillerViewModel;
class ViewModelBridge;

class QuillerStudioWindow final : public QWidget {
    Q_OBJECT
public:
    QuillerStudioWindow(QuillerViewModel& model, ViewModelBridge& bridge,
                        QWidget* parent = nullptr);

    MainQuillerStudioView* studioView() const { return m_view; }

    static constexpr QSize defaultMinimumSize{1120, 700};

protected:
    bool event(QEvent* event) override;

private:
    void followLayoutMinimum();

    MainQuillerStudioView* m_view;
    // The size before the layout's need widened the window, and the size it
    // was given then; none while the window has its own size.
    std::optional<QSize> m_sizeBeforeNeed;
    QSize m_sizeForNeed;
};

} // namespace quiller
