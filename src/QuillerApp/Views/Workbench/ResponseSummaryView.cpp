#include "QuillerApp/Views/Workbench/ResponseSummaryView.h"

#include "QuillerApp/Views/Shared/ResponseSummaryText.h"
#include "QuillerApp/Views/Shared/ViewColours.h"
#include "QuillerApp/Views/Shared/ViewParts.h"
#include "QuillerApp/Views/Shared/WrappedText.h"
#include "QuillerApp/Views/Workbench/WorkbenchSupport.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Design/Layout/TarnFlowLayout.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace quiller::workbench {

namespace summary = ResponseSummaryText;
namespace tokens = tarn::TarnGlassTokens;

// --- Status badge --------------------------------------------------------------

ResponseStatusBadge::ResponseStatusBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("statusBadge"));
    setFont(tarn::fonts::system(12.5, QFont::Bold, Face::monospaced));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ResponseStatusBadge::setStatus(int statusCode) {
    m_text = QString::number(statusCode);
    m_colour = tarn::qColor(summary::statusTone(statusCode) == summary::StatusTone::success
                                ? tokens::success
                                : tokens::danger);
    updateGeometry();
    update();
}

QSize ResponseStatusBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + 18, metrics.height() + 6};
}

void ResponseStatusBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_colour;
    fill.setAlphaF(0.28f);
    painter.fillPath(tarn::glassShape(rect(), tarn::capsuleRadius(rect())), fill);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

// --- Summary -------------------------------------------------------------------

ResponseSummaryView::ResponseSummaryView(const QuillerViewModel& model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("responseSummary"));
    auto* column = columnLayout(this, 6);

    // Above the row: a green status must not stand for a send that did not
    // reach its server, nor for another request's answer.
    m_note = new WrappedText(tarn::fonts::system(11.5, QFont::DemiBold),
                             tarn::qColor(tokens::dangerText), this);
    m_note->setObjectName(QStringLiteral("lastSendNote"));
    column->addWidget(m_note);
    m_caption = new WrappedText(tarn::fonts::system(11.5, QFont::DemiBold),
                                tarn::qColor(tokens::textSecondary), this);
    m_caption->setObjectName(QStringLiteral("lastSuccessCaption"));
    column->addWidget(m_caption);

    auto* row = new tarn::TarnFlowLayout(8, 4);
    m_title = label({}, 13, QFont::DemiBold, Face::proportional,
                    tarn::qColor(tokens::textSecondary), this);
    m_title->setObjectName(QStringLiteral("inspectorTitle"));
    row->addWidget(m_title);
    m_status = new ResponseStatusBadge(this);
    row->addWidget(m_status);
    m_total = label({}, 11.5, QFont::DemiBold, Face::monospaced, studioAccent(), this);
    m_total->setObjectName(QStringLiteral("totalTimeLabel"));
    row->addWidget(m_total);
    m_size =
        label({}, 11.5, QFont::Normal, Face::monospaced, tarn::qColor(tokens::textSecondary), this);
    m_size->setObjectName(QStringLiteral("sizeLabel"));
    row->addWidget(m_size);
    m_phases =
        label({}, 10.5, QFont::Normal, Face::monospaced, tarn::qColor(tokens::textMuted), this);
    m_phases->setObjectName(QStringLiteral("phaseLabel"));
    row->addWidget(m_phases);
    column->addLayout(row);
    refresh();
}

void ResponseSummaryView::refresh() {
    const tarn::TarnLanguage language = m_model.language();
    const auto& response = m_model.latestResponse();
    const auto& failure = m_model.lastSendFailure();
    const auto indices = m_model.activeRequestIndices();
    std::optional<tarn::UUID> selected;
    if (indices)
        selected = m_model.collections()[indices->col].requests[indices->req].id;
    const auto& history = m_model.executionHistory();
    const bool selectedWasSent =
        selected && std::any_of(history.begin(), history.end(), [&](const RequestHistoryEntry& e) {
            return e.sourceRequestID == selected;
        });
    const summary::ShownResponseNote shown =
        summary::shownResponseNote(response ? &*response : nullptr, failure ? &*failure : nullptr,
                                   selected, selectedWasSent, language);
    m_note->setText(toQString(shown.note));
    m_note->setColour(tarn::qColor(shown.tone == summary::NoteTone::failed ? tokens::dangerText
                                   : shown.tone == summary::NoteTone::stopped
                                       ? tokens::warningText
                                       : tokens::textSecondary));
    m_note->setVisible(!shown.note.empty());
    m_caption->setText(toQString(shown.caption));
    m_caption->setVisible(!shown.caption.empty());

    m_title->setText(text(m_model, "Response Inspector", "Yan\u0131t \u0130nceleyici"));
    m_title->setVisible(!response);
    m_status->setVisible(response.has_value());
    m_total->setVisible(response.has_value());
    m_size->setVisible(response.has_value());
    m_phases->setVisible(response && summary::showsPhaseLine(response->timing));
    if (!response)
        return;
    m_status->setStatus(response->statusCode);
    m_total->setText(toQString(summary::totalTime(response->timing)));
    m_size->setText(toQString(summary::bodySize(response->bodyData.size())));
    m_phases->setText(toQString(summary::phaseLine(response->timing)));
}

} // namespace quiller::workbench
