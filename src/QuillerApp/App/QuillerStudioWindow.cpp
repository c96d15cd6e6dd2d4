#include "QuillerApp/App/QuillerStudioWindow.h"

#include "QuillerApp/Views/Shell/MainQuillerStudioView.h"
#include "TarnKit/Design/Chrome/TarnUnifiedTitlebar.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Utilities/TarnProductPalette.h"

#include <QEvent>
#include <QVBoxLayout>

namespace quiller {

QuillerStudioWindow::QuillerStudioWindow(QuillerViewModel& model, ViewModelBridge& bridge,
                                         QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_view(new MainQuillerStudioView(
          model, bridge,
          tarn::qColor(tarn::productpalette::accentColor(tarn::TarnProductPalette::deepIndigo)),
          this)) {
    setObjectName(QStringLiteral("studio"));
    // Frameless with our own window buttons in the header (full-screen
    // leading inset 16, gap 14 after the buttons).
    new tarn::TarnUnifiedTitlebarWindow(this, tarn::TarnUnifiedTitlebarMode::unifiedHeader, 16, 14);
    // The window title never follows the language.
    setWindowTitle(QStringLiteral("Quiller — by Corvane"));
    setMinimumSize(defaultMinimumSize);
    resize(1280, 800);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    followLayoutMinimum();
}

bool QuillerStudioWindow::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A screen's need changes when a tab is switched or a drawer opens; the
    // layout asks for a new pass then.
    if (event->type() == QEvent::LayoutRequest)
        followLayoutMinimum();
    return handled;
}

void QuillerStudioWindow::followLayoutMinimum() {
    // An explicit minimum keeps the layout from raising the window's own, so
    // the larger of the two is set by hand.
    const QSize needed = defaultMinimumSize.expandedTo(layout()->minimumSize());
    if (needed != minimumSize())
        setMinimumSize(needed);
    if (width() < needed.width() || height() < needed.height())
        resize(size().expandedTo(needed));
}

} // namespace quiller
