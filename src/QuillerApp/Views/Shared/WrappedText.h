#pragma once

// A short text (a note, a caption) that wraps to whatever width its pane
// gives it: at word boundaries where it can, and inside a word that is wider
// than the line (a host name, a URL in an error), so that no text asks its
// window to grow. Its height follows its width.
//
// Threads: the GUI thread.

#include <QColor>
#include <QString>
#include <QWidget>

class QTextLayout;

namespace quiller {

// Lays `text` out in `layout` in `font` on lines of `width`, breaking between
// words where it can and inside a word that is wider than the line; returns
// its height.
int layOutAnywhere(QTextLayout& layout, const QFont& font, const QString& text, int width);

class WrappedText final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(QColor colour READ colour)
public:
    WrappedText(const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QColor colour() const { return m_colour; }
    void setColour(const QColor& colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
};

} // namespace quiller
