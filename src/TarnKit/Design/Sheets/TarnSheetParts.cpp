#include "TarnKit/Design/Sheets/TarnSheetParts.h"

#include "TarnKit/Design/Foundation/TarnSymbols.h"
#include "TarnKit/Design/Glass/TarnGlassCard.h"
#include "TarnKit/Design/Glass/TarnGlassControls.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/PlatformQt/QtClipboard.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "TarnKit/PlatformQt/QtFileReveal.h"
#include "TarnKit/PlatformQt/QtURLOpener.h"
#include "TarnKit/Utilities/TarnAppIdentity.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

namespace tarn {

TarnSheetPorts TarnSheetPorts::desktop() {
    auto opener = std::make_shared<QtURLOpener>();
    return {opener, std::make_shared<QtFileReveal>(opener), std::make_shared<QtClipboard>()};
}

QLabel* sheetLabel(const QString& text, const QFont& font, const TarnColor& colour,
                   QWidget* parent) {
    QLabel* label = makeLabel(font, qColor(colour), parent);
    label->setText(text);
    return label;
}

QScrollArea* sheetScrollArea(const QString& objectName, bool verticalIndicator) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(verticalIndicator ? Qt::ScrollBarAlwaysOn
                                                         : Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    dressGlassScrollBars(scroll);
    return scroll;
}

QToolButton* sheetCloseButton() {
    QToolButton* close = makeBareIconButton(
        symbolIcon("xmark.circle.fill", qColor(TarnGlassTokens::textSecondary), 18), 18);
    close->setObjectName(QStringLiteral("closeButton"));
    return close;
}

TarnGlassCard* sheetCard(const char* objectName, double padding, int spacing,
                         QVBoxLayout*& column) {
    const CardColumn made = makeCardColumn(objectName, padding, 14, spacing);
    column = made.column;
    return made.card;
}

namespace {

// Where a window whose outer size is `outer` goes to stand over `centre`,
// wholly inside `available` where it fits.
QPoint placedInside(const QRect& available, QPoint centre, QSize outer) {
    return {std::clamp(centre.x() - outer.width() / 2, available.left(),
                       std::max(available.left(), available.right() + 1 - outer.width())),
            std::clamp(centre.y() - outer.height() / 2, available.top(),
                       std::max(available.top(), available.bottom() + 1 - outer.height()))};
}

} // namespace

void fitWindowOnScreen(QWidget& window, QSize wanted, const QWidget* near) {
    const QWidget* owner = near ? near->window() : nullptr;
    const QScreen* screen =
        owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        window.resize(wanted);
        return;
    }
    // A frame the window manager has not drawn yet cannot be measured: the
    // owner's where it has one (ours is often frameless), else a title bar's
    // worth.
    QSize frame(8, 40);
    if (owner && owner->isVisible())
        frame = frame.expandedTo(owner->frameGeometry().size() - owner->geometry().size());
    const QRect available = screen->availableGeometry();
    const QSize size = wanted.boundedTo(available.size() - frame).expandedTo(window.minimumSize());
    window.resize(size);
    const QPoint centre =
        owner && owner->isVisible() ? owner->frameGeometry().center() : available.center();
    window.move(placedInside(available, centre, size + frame));
    // Once the window manager has framed it, the real frame is known: a
    // frame taller or wider than the guess makes the window smaller, so that
    // the whole comes to lie on the screen, and a window placed over the
    // edge comes back inside.
    QTimer::singleShot(250, &window, [target = &window, available] {
        const QRect outer = target->frameGeometry();
        if (available.contains(outer))
            return;
        const QSize realFrame = outer.size() - target->geometry().size();
        const QSize fitting = target->size()
                                  .boundedTo(available.size() - realFrame)
                                  .expandedTo(target->minimumSize());
        if (fitting != target->size())
            target->resize(fitting);
        target->move(placedInside(available, outer.center(), fitting + realFrame));
    });
}

QString feedbackUnavailableText(TarnLanguage language) {
    return viewText("This build has no feedback address, so notes cannot be sent.",
                    "Bu sürümde geri bildirim adresi yok; not gönderilemez.", language);
}

TarnBrandMarkStyle sheetBrandStyle(const std::string& appName) {
    if (const auto identity = appidentity::resolve(appName))
        return TarnBrandMarkStyle::app(*identity);
    return TarnBrandMarkStyle::currentApp();
}

} // namespace tarn
