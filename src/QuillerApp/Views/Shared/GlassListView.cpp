#include "QuillerApp/Views/Shared/GlassListView.h"

#include "TarnKit/Design/Glass/TarnGlassControls.h"

#include <QListView>

namespace quiller {

void dressGlassListView(QListView* list) {
    list->setFrameShape(QFrame::NoFrame);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    tarn::dressGlassScrollBars(list);
    list->viewport()->setAutoFillBackground(false);
}

} // namespace quiller
