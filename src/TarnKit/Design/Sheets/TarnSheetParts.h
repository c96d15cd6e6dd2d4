#pragma once

// Small pieces the suite sheets are built from: the desktop ports they reach
// the outside through, the sheets' labels, cards, scroll areas and close
// button, and rounded fills (TarnRoundedFill.h). The pieces they share with
// the application's screens are in TarnWidgetParts.h.
//
// Threads: the GUI thread.

#include "TarnKit/Design/Glass/TarnBrandMark.h"
#include "TarnKit/Design/Glass/TarnRoundedFill.h"
#include "TarnKit/Design/Glass/TarnWidgetParts.h"
#include "TarnKit/Localization/TarnLanguage.h"
#include "TarnKit/Platform/DesktopPorts.h"
#include "TarnKit/Utilities/TarnColor.h"

#include <QFont>
#include <QLabel>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

class QScrollArea;
class QToolButton;

class QVBoxLayout;

namespace tarn {

class TarnGlassCard;

// What the sheets open, reveal and copy through. Tests hand in fakes.
struct TarnSheetPorts {
    std::shared_ptr<URLOpenerPort> urlOpener;
    std::shared_ptr<FileRevealPort> fileReveal;
    std::shared_ptr<ClipboardPort> clipboard;

    // The Qt adapters: default browser, file manager, system clipboard.
    static TarnSheetPorts desktop();
};

// A plain-text label showing `text`, drawn in `font` and `colour`.
QLabel* sheetLabel(const QString& text, const QFont& font, const TarnColor& colour,
                   QWidget* parent = nullptr);

// A frameless, transparent scroll area that fits its content's width; the
// vertical indicator always shown, or never.
QScrollArea* sheetScrollArea(const QString& objectName, bool verticalIndicator = true);

// The header's close button: "xmark.circle.fill" at 18 points in
// textSecondary, without a bezel. Named "closeButton".
QToolButton* sheetCloseButton();

// A glass card named `objectName` (corner radius 14) holding a vertical
// stack without margins; `column` receives the stack.
TarnGlassCard* sheetCard(const char* objectName, double padding, int spacing, QVBoxLayout*& column);

// Gives a sheet's window `wanted` size where its screen holds it, else the
// screen's available size less room for the window manager's frame (never
// below the window's minimum), and places it over `near`'s window (or the
// screen's centre), wholly inside the screen's available area. Call before
// the window is first shown.
void fitWindowOnScreen(QWidget& window, QSize wanted, const QWidget* near);

// What the feedback entries say in a build that names no feedback address
// (see TarnFeedbackService::hasAddress), before anything is written.
QString feedbackUnavailableText(TarnLanguage language);

// The application's emblem where the catalogue knows the name, else the
// running application's mark.
TarnBrandMarkStyle sheetBrandStyle(const std::string& appName);

} // namespace tarn
