#pragma once

// Small pieces the screens share: the text lookup, plain labels and the
// colour of a widget's text, columns and glass card columns (all four from
// TarnWidgetParts.h, which the suite's sheets build from too), the clear
// scroll column, pane splits, form pieces, a title with its symbol, a text on
// a capsule, the status dot, a button that turns busy and a fitted text box.
//
// Threads: the GUI thread.

#include "QuillerCore/Models/SharedText.h"
#include "TarnKit/Design/Glass/TarnWidgetParts.h"
#include "TarnKit/Localization/TarnLanguage.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string_view>

class QAbstractButton;
class QMimeData;
class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSplitter;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace quiller {

class PiecewiseTextFeeder;
enum class QuillerViewModelField;
struct ViewModelChanges;

using tarn::CardColumn;
using tarn::columnLayout;
using tarn::makeCardColumn;
using tarn::makeLabel;
using tarn::setTextColour;
using tarn::viewText;

// A check-box toggle with its text in `colour`.
QCheckBox* makeToggle(const QColor& colour, QWidget* parent = nullptr);
// A one-line glass field with a fixed placeholder.
QLineEdit* makeField(const QString& placeholder, QWidget* parent = nullptr);
// The plain button with the "trash" symbol in the danger colour.
QToolButton* makeTrashButton(QWidget* parent = nullptr);

// Whether a refresh has to look at the fields: always on the first refresh
// (no changes), else when the turn changed one of them.
bool needsRefresh(const ViewModelChanges* changes,
                  std::initializer_list<QuillerViewModelField> fields);

// The two panes side by side with a movable divider, sharing the width
// leftShare : rightShare at first.
QSplitter* makePaneSplit(const char* name, QWidget* left, QWidget* right, int leftShare,
                         int rightShare, QWidget* parent);

// What a screen's page keeps free at the window's trailing edge, where the
// frameless window's resize strip lies: its scroll bar stays within reach.
inline constexpr int windowEdgeClearance = 6;

// A frameless vertical scroll view around `content`, which resizes with it and
// whose backdrop shows through.
QScrollArea* makeClearScrollArea(QWidget* content, QWidget* parent = nullptr);

// A clear scroll view over a column of rows `spacing` apart; rows go before
// the column's closing stretch.
struct ScrollColumn {
    QScrollArea* area = nullptr;
    QVBoxLayout* column = nullptr;
};
ScrollColumn makeScrollColumn(int spacing, QWidget* parent = nullptr);

// A symbol followed by a one-line text, both in one colour (a title, a
// caption).
class SymbolTitle final : public QWidget {
    Q_OBJECT
public:
    // `symbol` is a name of the symbol registry (write it with tarn::symbolNamed).
    SymbolTitle(std::string_view symbol, const QFont& font, const QColor& colour,
                QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QLabel* textLabel() const { return m_text; }

private:
    QLabel* m_text;
};

// A one-line text on a capsule: the status badges and the count capsule.
class CapsuleLabel final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text)
    Q_PROPERTY(QColor fillColor READ fillColor)
    Q_PROPERTY(QColor textColor READ textColor)
public:
    CapsuleLabel(const QFont& font, int horizontalPadding, int verticalPadding,
                 QWidget* parent = nullptr);

    // Repaints only when something changed.
    void setCapsule(const QString& text, const QColor& textColour, const QColor& fill);

    QString text() const { return m_text; }
    QColor fillColor() const { return m_fill; }
    QColor textColor() const { return m_textColour; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_textColour;
    QColor m_fill;
    int m_horizontal;
    int m_vertical;
};

// A filled circle, 10 by 10: success while lit, muted otherwise.
class StatusDot final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool lit READ isLit WRITE setLit)
    Q_PROPERTY(QColor colour READ colour)
public:
    explicit StatusDot(QWidget* parent = nullptr);

    bool isLit() const { return m_lit; }
    void setLit(bool lit);
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_lit = false;
};

// A button whose label gives way to a small turning spinner while its work
// runs. With a stop label it reads that label beside the spinner then, and a
// press stops the work: the screen keeps the button enabled while busy. The
// button's "busy" property follows.
class BusyButton final {
public:
    // Turns the spinner in `colour` on `button`, which keeps ownership of it.
    BusyButton(QAbstractButton* button, const QColor& colour);

    // The label shown while not busy.
    void setLabel(const QString& text, const QIcon& icon);
    // The label shown while busy (stopLabel()); none by default.
    void setStopLabel(const QString& text);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QAbstractButton* button() const { return m_button; }

private:
    void refresh();

    QAbstractButton* m_button;
    QTimer* m_spinner;
    QColor m_colour;
    QString m_text;
    QString m_stopText;
    QIcon m_icon;
    bool m_busy = false;
};

// What a busy button that stops its work reads.
QString stopLabel(tarn::TarnLanguage language);

// Escape in the window of `screen`, while the screen shows and no sheet or
// popup is open (those close on Escape themselves), runs `stop`: it stops
// the screen's work as its busy buttons do.
void stopOnEscape(QWidget* screen, std::function<void()> stop);

// A read-only, selectable text box for texts that can be long: bodies,
// snippets, errors. A text of up to fitWholeUpTo bytes is laid out at once
// and the box is as tall as its wrapped text (it sits in a scrolling page).
// A longer one is laid out a piece per event-loop turn in a box of
// scrollingLines lines that scrolls on its own, so that only the lines in
// view are ever laid out: a box as tall as megabytes of text would lay out
// all of them. Long lines are shown in display pieces (PaneText) and a
// selection is copied as the text it came from, byte for byte.
class FittedTextBox final : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr std::size_t fitWholeUpTo = 64 * 1024;
    static constexpr int scrollingLines = 24;

    FittedTextBox(const QFont& font, const QColor& colour, QWidget* parent = nullptr);

    // Replace the text (UTF-8) only when it differs. A shared text is kept
    // as it is, never copied: a box showing megabytes then costs no more
    // than its first screen in the turn that shows it.
    void setText(const SharedText& text);
    void setText(std::string_view text);
    void setText(const QString& text);
    // The text shown (UTF-8), as it was given.
    const SharedText& text() const { return m_shown; }
    void setTextColour(const QColor& colour);
    // Whether part of a long text still waits to be laid out.
    bool isLayingOut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void fitHeight();
    PiecewiseTextFeeder* m_feeder;
    SharedText m_shown;
    bool m_scrolls = false;
    int m_fittedHeight = 0;
};

} // namespace quiller
