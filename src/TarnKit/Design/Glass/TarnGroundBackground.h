#pragma once

#include "TarnKit/Utilities/TarnProductPalette.h"

#include <QWidget>

namespace tarn {

// The full-window backdrop: the palette's ground gradient from the top-leading
// to the bottom-trailing corner, with a soft white glow at the top-leading
// corner.
//
// It is a lowered sibling behind its host's content, never a container: made
// with a host, it fills the host, follows its size and stays below the host's
// other children, and clicks pass through it. Should a widget be laid inside
// it all the same, the ground stops letting clicks through for as long as it
// holds one, so that widget still gets its own (Qt withholds the clicks from
// every child of a widget that is transparent for the mouse).
//
// Main thread.
class TarnGroundBackground : public QWidget {
    Q_OBJECT
public:
    explicit TarnGroundBackground(TarnProductPalette palette, QWidget* host = nullptr);

    TarnProductPalette palette() const { return m_palette; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void letClicksThroughUnlessHolding();

    TarnProductPalette m_palette;
};

} // namespace tarn
