#include "QuillerApp/Views/Shared/GlassRowPainter.h"

#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace quiller {

GlassRowPainter::GlassRowPainter(QPainter& painter, const QRect& card, double radius)
    : m_painter(painter) {
    m_painter.save();
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.fillPath(tarn::glassShape(card, radius),
                       tarn::qColor(tarn::TarnGlassTokens::surface2));
}

GlassRowPainter::~GlassRowPainter() {
    m_painter.restore();
}

void GlassRowPainter::drawElidedLine(const QRect& line, const QString& text, const QFont& font,
                                     const QColor& colour) {
    m_painter.setFont(font);
    m_painter.setPen(colour);
    m_painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(font).elidedText(text, Qt::ElideRight, line.width()));
}

void GlassRowPainter::drawLines(const QStringList& lines, int left, int top, const QFont& font,
                                const QColor& colour) {
    const QFontMetrics metrics(font);
    m_painter.setFont(font);
    m_painter.setPen(colour);
    for (int i = 0; i < lines.size(); ++i)
        m_painter.drawText(QPoint(left, top + i * metrics.lineSpacing() + metrics.ascent()),
                           lines[i]);
}

} // namespace quiller
