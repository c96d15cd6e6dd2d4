#include "QuillerApp/Views/Workbench/DeletableRowList.h"

#include "QuillerApp/Views/Shared/UserTextLabel.h"
#include "QuillerApp/Views/Shared/ViewParts.h"
#include "QuillerApp/Views/Workbench/WorkbenchSupport.h"
#include "TarnKit/Design/Foundation/Bindings.h"
#include "TarnKit/Design/Foundation/TarnSymbols.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Design/Glass/TarnRoundedFill.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quiller::workbench {

DeletableRowList::DeletableRowList(Look look, DeleteHandler onDelete, QWidget* parent)
    : QWidget(parent), m_look(look), m_onDelete(std::move(onDelete)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const ScrollColumn list = makeScrollColumn(6, this);
    m_column = list.column;
    outer->addWidget(list.area);
}

QWidget* DeletableRowList::makeRow(const Row& row, Shown& shown) {
    auto* panel = new tarn::TarnRoundedFill(tarn::qColor(tarn::TarnGlassTokens::surface2), 8);
    panel->setObjectName(QStringLiteral("row"));
    auto* line = new QHBoxLayout(panel);
    line->setContentsMargins(8, 8, 8, 8);
    shown.id = row.id;
    shown.row = panel;
    // Keys and values are the user's own texts: a token or a URL wraps
    // inside itself rather than push the trash button out of the row.
    const auto userText = [panel](const QString& text, int weight, const QColor& colour) {
        auto* shownText = new UserTextLabel(
            UserTextLabel::Fit::wraps,
            tarn::fonts::system(12, static_cast<QFont::Weight>(weight), Face::monospaced), colour,
            panel);
        shownText->setText(text);
        return shownText;
    };
    shown.lead = userText(row.lead, m_look.leadWeight, m_look.leadColour);
    shown.lead->setObjectName(QStringLiteral("rowLead"));
    if (m_look.showsTrail) {
        line->addWidget(shown.lead);
        shown.trail =
            userText(row.trail, QFont::Normal, tarn::qColor(tarn::TarnGlassTokens::textPrimary));
        shown.trail->setObjectName(QStringLiteral("rowTrail"));
        line->addWidget(shown.trail, 1);
    } else {
        line->addWidget(shown.lead, 1);
    }
    auto* remove = new QToolButton(panel);
    remove->setObjectName(QStringLiteral("deleteRowButton"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setIcon(tarn::symbolIcon("trash", tarn::qColor(tarn::TarnGlassTokens::danger), 14));
    remove->setIconSize(QSize(14, 14));
    const tarn::UUID id = row.id;
    connect(remove, &QToolButton::clicked, this, [this, id] {
        if (m_onDelete)
            m_onDelete(id);
    });
    line->addWidget(remove);
    return panel;
}

void DeletableRowList::setRows(const std::vector<Row>& rows) {
    std::vector<tarn::UUID> shownIds;
    shownIds.reserve(m_shown.size());
    for (const Shown& shown : m_shown)
        shownIds.push_back(shown.id);
    const bool sameIds =
        tarn::bindings::sameIdentities(shownIds, rows, [](const Row& row) { return row.id; });
    if (!sameIds) {
        for (Shown& shown : m_shown)
            delete shown.row;
        m_shown.assign(rows.size(), Shown{});
        for (std::size_t i = 0; i < rows.size(); ++i)
            m_column->insertWidget(static_cast<int>(i), makeRow(rows[i], m_shown[i]));
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (m_shown[i].lead->text() != rows[i].lead)
            m_shown[i].lead->setText(rows[i].lead);
        if (m_shown[i].trail && m_shown[i].trail->text() != rows[i].trail)
            m_shown[i].trail->setText(rows[i].trail);
    }
}

std::vector<QWidget*> DeletableRowList::rowWidgets() const {
    std::vector<QWidget*> widgets;
    widgets.reserve(m_shown.size());
    for (const Shown& shown : m_shown)
        widgets.push_back(shown.row);
    return widgets;
}

} // namespace quiller::workbench
