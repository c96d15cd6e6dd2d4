#include "QuillerApp/Views/Workbench/APIClientWorkbenchView.h"

#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "QuillerApp/Views/Shared/ViewParts.h"
#include "QuillerApp/Views/Workbench/CollectionSidebar.h"
#include "QuillerApp/Views/Workbench/CurlImportSheet.h"
#include "QuillerApp/Views/Workbench/RequestEditorPane.h"
#include "QuillerApp/Views/Workbench/ResponseInspectorPane.h"
#include "QuillerApp/Views/Workbench/URLActionBar.h"
#include "QuillerApp/Views/Workbench/WorkbenchSupport.h"
#include "TarnKit/Design/Glass/TarnGlassCard.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

namespace quiller {
namespace {

using Field = QuillerViewModelField;

APIClientWorkbenchView::GraphQLDrawerFactory& drawerFactory() {
    static APIClientWorkbenchView::GraphQLDrawerFactory factory;
    return factory;
}

bool& animationsEnabled() {
    static bool enabled = true;
    return enabled;
}

tarn::TarnGlassCard* card(QWidget* content, double padding, QWidget* parent) {
    auto* glass = new tarn::TarnGlassCard(padding, 14, parent);
    glass->setContent(content);
    return glass;
}

} // namespace

void APIClientWorkbenchView::setGraphQLDrawerFactory(GraphQLDrawerFactory factory) {
    drawerFactory() = std::move(factory);
}

void APIClientWorkbenchView::setAnimationsEnabled(bool enabled) {
    animationsEnabled() = enabled;
}

APIClientWorkbenchView::APIClientWorkbenchView(QuillerViewModel& model, ViewModelBridge& bridge,
                                               QWidget* parent)
    : QWidget(parent), m_model(model), m_bridge(bridge), m_ui(std::make_unique<ClientUIState>()) {
    setObjectName(QStringLiteral("APIClientWorkbenchView"));
    stopOnEscape(this, [this] {
        m_model.stopJob(QuillerViewModel::JobKind::send);
        m_model.stopJob(QuillerViewModel::JobKind::graphQLFetch);
    });
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    m_sidebar = new workbench::CollectionSidebar(
        m_model, m_bridge, [this] { presentCurlImporter(); }, this);
    root->addWidget(m_sidebar);
    root->addWidget(workbench::divider(Qt::Vertical, this));

    m_mainColumn = new QWidget(this);
    m_mainColumn->setObjectName(QStringLiteral("workbenchMainColumn"));
    auto* column = new QVBoxLayout(m_mainColumn);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);
    m_urlBar = new workbench::URLActionBar(m_model);
    m_urlCard = card(m_urlBar, 12, m_mainColumn);
    m_urlCard->setObjectName(QStringLiteral("urlCard"));
    column->addWidget(m_urlCard);

    m_panes = new QWidget(m_mainColumn);
    m_panes->setObjectName(QStringLiteral("workbenchPanes"));
    auto* row = new QHBoxLayout(m_panes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_split = new QSplitter(Qt::Horizontal, m_panes);
    m_split->setObjectName(QStringLiteral("workbenchSplit"));
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(12);
    m_editor = new workbench::RequestEditorPane(m_model, *m_ui);
    m_inspector = new workbench::ResponseInspectorPane(m_model, *m_ui);
    m_editorCard = card(m_editor, 14, m_split);
    m_editorCard->setObjectName(QStringLiteral("editorCard"));
    m_inspectorCard = card(m_inspector, 14, m_split);
    m_inspectorCard->setObjectName(QStringLiteral("inspectorCard"));
    m_split->addWidget(m_editorCard);
    m_split->addWidget(m_inspectorCard);
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 1);
    row->addWidget(m_split, 1);

    m_drawerHost = new QWidget(m_panes);
    m_drawerHost->setObjectName(QStringLiteral("graphQLDrawerHost"));
    auto* drawerLayout = new QVBoxLayout(m_drawerHost);
    drawerLayout->setContentsMargins(0, 0, 0, 0);
    m_drawerHost->setFixedWidth(0);
    m_drawerHost->hide();
    row->addWidget(m_drawerHost);
    column->addWidget(m_panes, 1);
    root->addWidget(m_mainColumn, 1);

    m_drawerSlide = new QVariantAnimation(this);
    m_drawerSlide->setDuration(drawerAnimationMs);
    m_drawerSlide->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_drawerSlide, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_drawerHost->setFixedWidth(value.toInt()); });
    connect(m_drawerSlide, &QVariantAnimation::finished, this, [this] {
        if (m_drawerOpen)
            return;
        m_drawerHost->hide();
        // Only now, with the drawer's room given back, may the panes ask
        // for their wider minimums.
        fitPaneMinimums();
    });

    m_curlSheet = new workbench::CurlImportSheet(m_model, *m_ui, this);

    connect(&m_bridge, &ViewModelBridge::changed, this,
            [this](const ViewModelChanges& changes) { apply(changes); });
    showActiveRequest();
    fitPaneMinimums();
    showDrawer();
}

APIClientWorkbenchView::~APIClientWorkbenchView() = default;

void APIClientWorkbenchView::presentCurlImporter() {
    m_curlSheet->present();
}

bool APIClientWorkbenchView::activeRequestChanged(const ViewModelChanges& changes) const {
    if (changes.containsAny({Field::selectedRequestID, Field::selectedCollectionID}))
        return true;
    if (!changes.contains(Field::collections))
        return false;
    for (const ViewModelChange& change : changes.records) {
        if (change.field != Field::collections)
            continue;
        // An edit of another request leaves the panes as they are.
        if (change.kind == ListChangeKind::updated && change.parent && change.identity &&
            change.identity != m_shownRequestID)
            continue;
        return true;
    }
    return false;
}

void APIClientWorkbenchView::apply(const ViewModelChanges& changes) {
    const bool activeChanged = activeRequestChanged(changes);
    if (activeChanged)
        showActiveRequest();
    m_urlBar->apply(changes);
    m_editor->apply(changes);
    m_inspector->apply(changes, activeChanged);
    if (changes.contains(Field::showGraphQLSchemaExplorer))
        showDrawer();
    if (changes.contains(Field::language)) {
        m_curlSheet->retranslate();
        fitPaneMinimums();
    }
}

void APIClientWorkbenchView::showActiveRequest() {
    // Read in place: a request may hold a body of megabytes.
    const auto indices = m_model.activeRequestIndices();
    m_urlCard->setVisible(indices.has_value());
    m_panes->setVisible(indices.has_value());
    if (!indices) {
        m_shownRequestID.reset();
        return;
    }
    const APIRequestSpec& request = m_model.collections()[indices->col].requests[indices->req];
    m_shownRequestID = request.id;
    m_urlBar->showRequest(request);
    m_editor->showRequest(request);
}

void APIClientWorkbenchView::fitPaneMinimums() {
    // An explicit minimum hides a pane's own need from the split: each takes
    // the larger of its share and what its tab row and pages need, so that no
    // tab title is cut.
    const auto fit = [](QWidget* pane, int share) {
        pane->setMinimumWidth(0);
        pane->setMinimumWidth(std::max(share, pane->minimumSizeHint().width()));
    };
    // A drawer still sliding out takes room too: while it does, the panes
    // keep the minimums they have beside it. Raising them at once would ask
    // for the wider panes and the drawer together, more than the default
    // window holds, and the window would widen for the length of the slide
    // (for good where a window manager answers the resize late).
    const bool besideDrawer = m_drawerOpen || m_drawerHost->maximumWidth() > 0;
    fit(m_editorCard, besideDrawer ? editorMinimumWidthBesideDrawer : editorMinimumWidth);
    fit(m_inspectorCard, besideDrawer ? inspectorMinimumWidthBesideDrawer : inspectorMinimumWidth);
    // The row around the split keeps the split's last minimum until told: a
    // stale one would hold the window wide after the drawer closes.
    m_split->updateGeometry();
}

void APIClientWorkbenchView::showDrawer() {
    const bool open = m_model.showGraphQLSchemaExplorer();
    if (open == m_drawerOpen)
        return;
    m_drawerOpen = open;
    if (open) {
        // The panes give way before the drawer takes its room.
        fitPaneMinimums();
        // A fresh drawer each time it opens: its own state starts afresh.
        if (const auto& factory = drawerFactory()) {
            m_drawer = factory(m_model, m_bridge, m_drawerHost);
            if (m_drawer) {
                m_drawer->setObjectName(m_drawer->objectName().isEmpty()
                                            ? QStringLiteral("graphQLDrawer")
                                            : m_drawer->objectName());
                m_drawerHost->layout()->addWidget(m_drawer);
            }
        }
        m_drawerHost->show();
    } else {
        delete m_drawer;
        m_drawer = nullptr;
    }
    const int target = open ? drawerWidth : 0;
    m_drawerSlide->stop();
    if (!animationsEnabled()) {
        m_drawerHost->setFixedWidth(target);
        m_drawerHost->setVisible(open);
        fitPaneMinimums();
        return;
    }
    m_drawerSlide->setStartValue(m_drawerHost->maximumWidth());
    m_drawerSlide->setEndValue(target);
    m_drawerSlide->start();
}

} // namespace quiller
