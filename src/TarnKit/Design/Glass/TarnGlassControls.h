#pragma once

// Platform controls dressed for the dark glass with an accent of their own:
// the glass style (TarnGlassStyle.h) already draws every control dark in the
// application's accent; these give one control another accent, and the
// scroll bars their thin translucent look. Each call is idempotent, so
// refreshes may repeat it.
//
// Threads: the GUI thread.

#include <QColor>

class QAbstractScrollArea;
class QCheckBox;
class QComboBox;
class QMenu;

namespace tarn {

// Unchecked: a translucent box with a strong border; checked: filled with
// `accent` and a dark tick. The label keeps the widget's own text colour.
void dressGlassCheckBox(QCheckBox* box, const QColor& accent);

// Thin, translucent handles on a clear groove, for both scroll bars.
void dressGlassScrollBars(QAbstractScrollArea* area);

// The field and its popup list on dark glass, the current row in `accent`.
void dressGlassComboBox(QComboBox* box, const QColor& accent);

// A dark menu with light text, the hovered item in `accent`; submenus opened
// from it later are dressed too.
void dressGlassMenu(QMenu* menu, const QColor& accent);

} // namespace tarn
