#pragma once

// The painting the list delegates share whose rows are glass cards (the
// GraphQL operations, the stream consoles): the card and its texts.
//
// Threads: the GUI thread.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>

class QPainter;

namespace quiller {

// Paints one row: made, it saves the painter's state, turns antialiasing on
// and fills `card` in the second surface colour with corners of `radius`;
// gone, it restores the painter.
class GlassRowPainter {
public:
    GlassRowPainter(QPainter& painter, const QRect& card, double radius);
    ~GlassRowPainter();
    GlassRowPainter(const GlassRowPainter&) = delete;
    GlassRowPainter& operator=(const GlassRowPainter&) = delete;

    // `text` on one line of `line`, at its leading edge and centred in its
    // height, elided where it does not fit.
    void drawElidedLine(const QRect& line, const QString& text, const QFont& font,
                        const QColor& colour);
    // `lines` one below the other from `top`, starting at `left`.
    void drawLines(const QStringList& lines, int left, int top, const QFont& font,
                   const QColor& colour);

private:
    QPainter& m_painter;
};

} // namespace quiller
