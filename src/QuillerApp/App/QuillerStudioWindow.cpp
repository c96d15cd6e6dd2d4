#include "QuillerApp/App/QuillerStudioWindow.h"

#include "QuillerApp/Views/Shell/MainQuillerStudioView.h"
#include "TarnKit/Design/Chrome/TarnUnifiedTitlebar.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Utilities/TarnProductPalette.h"

#include <QEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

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
    // the larger of the two is set by hand, within what the screen holds.
    QSize needed = defaultMinimumSize.expandedTo(layout()->minimumSize());
    const QScreen* shownOn = screen();
    const QRect available = shownOn ? shownOn->availableGeometry() : QRect();
    if (!available.isEmpty()) {
        const QSize frame = frameGeometry().size() - geometry().size();
        needed = needed.boundedTo(
            defaultMinimumSize.expandedTo((available.size() - frame).expandedTo(size())));
    }
    if (needed != minimumSize())
        setMinimumSize(needed);
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;

    if (width() < needed.width() || height() < needed.height()) {
        if (!m_sizeBeforeNeed)
            m_sizeBeforeNeed = size();
        m_sizeForNeed = size().expandedTo(needed);
        resize(m_sizeForNeed);
        // Widening to the right may have taken the window over the screen's
        // edge: it moves back as far as it went over.
        if (!available.isEmpty()) {
            const QRect frame = frameGeometry();
            const int over = frame.right() - available.right();
            if (over > 0)
                move(x() - std::min(over, frame.left() - available.left()), y());
        }
        return;
    }
    if (!m_sizeBeforeNeed)
        return;
    if (size() != m_sizeForNeed) {
        // Resized by the user since: that size stays.
        m_sizeBeforeNeed.reset();
        return;
    }
    if (needed.width() < m_sizeForNeed.width() || needed.height() < m_sizeForNeed.height()) {
        const QSize back = m_sizeBeforeNeed->expandedTo(needed);
        if (back == *m_sizeBeforeNeed)
            m_sizeBeforeNeed.reset();
        m_sizeForNeed = back;
        resize(back);
    }
}

} // namespace quiller
