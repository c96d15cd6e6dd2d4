#pragma once

// The dark glass for everything Qt draws itself: one style and one palette for
// the whole application, so that a menu, a combo box's list, a tooltip or a
// file panel made anywhere, now or later, is dark without a word of its own;
// and a focus ring in the accent colour around whichever control has the
// keyboard focus, whatever paints the control.
//
// Threads: the GUI thread.

#include <QColor>
#include <QPalette>

class QWidget;

namespace tarn {

// The palette of the glass: light text on the opaque popup ground, the accent
// as the highlight with dark text on it, placeholders in the muted text.
QPalette glassPalette(const QColor& accent);

// The ground of menus, lists of combo boxes, tooltips and dialogs: opaque, as
// a popup has nothing behind it to shine through.
QColor glassPopupGround();

// Gives the application the glass style (Fusion below it, whatever the
// desktop offers), the glass palette (tooltips included) and the focus ring.
// Calling it again changes the accent.
void installGlassStyle(const QColor& accent);

// The control around which the focus ring is drawn now, or nullptr when none
// is (no focus, or a control clicked with the pointer that takes no typing).
QWidget* focusRingTarget();

} // namespace tarn
