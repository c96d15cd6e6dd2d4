#pragma once

// The top of the response inspector: what the response shown answered, and
// its summary. The view model keeps one latest response, shown under
// whichever request is selected; above the summary a note says when it is
// not the selected request's answer (its last send failed or stopped, it was
// never sent, its response is not the one kept) and a caption names the
// request it answered. The summary row holds the status, the total time, the
// size and the phase times, and wraps onto more lines rather than widen its
// pane: nothing here asks the window to grow.
//
// Threads: the GUI thread.

#include "QuillerApp/ViewModels/QuillerViewModel.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace quiller {
class WrappedText;
} // namespace quiller

namespace quiller::workbench {

// The status code on a capsule of the status colour.
class ResponseStatusBadge final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor statusColour READ statusColour)
    Q_PROPERTY(QString text READ text)
public:
    explicit ResponseStatusBadge(QWidget* parent = nullptr);

    void setStatus(int statusCode);
    QColor statusColour() const { return m_colour; }
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_colour;
};

class ResponseSummaryView final : public QWidget {
    Q_OBJECT
public:
    explicit ResponseSummaryView(const QuillerViewModel& model, QWidget* parent = nullptr);

    // Shows the latest response, the last send's failure and the selected
    // request as the view model holds them now, in its language.
    void refresh();

private:
    const QuillerViewModel& m_model;
    WrappedText* m_note = nullptr;
    WrappedText* m_caption = nullptr;
    QLabel* m_title = nullptr;
    ResponseStatusBadge* m_status = nullptr;
    QLabel* m_total = nullptr;
    QLabel* m_size = nullptr;
    QLabel* m_phases = nullptr;
};

} // namespace quiller::workbench
