#include "QuillerApp/Views/Shared/ViewParts.h"

#include "QuillerApp/Views/Shared/PaneText.h"
#include "QuillerApp/Views/Shared/PiecewiseTextFeeder.h"
#include "QuillerApp/Views/Shared/ViewColours.h"
#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "TarnKit/Design/Foundation/TarnFonts.h"
#include "TarnKit/Design/Foundation/TarnSymbols.h"
#include "TarnKit/Design/Glass/TarnGlassCard.h"
#include "TarnKit/Design/Glass/TarnGlassControls.h"
#include "TarnKit/Design/Glass/TarnGlassInputField.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Design/Glass/TarnProgressIndicator.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace quiller {

QCheckBox* makeToggle(const QColor& colour, QWidget* parent) {
    auto* toggle = new QCheckBox(parent);
    toggle->setFont(tarn::fonts::system(13));
    setTextColour(toggle, colour);
    tarn::dressGlassCheckBox(toggle, studioAccent());
    toggle->setCursor(Qt::PointingHandCursor);
    return toggle;
}

QLineEdit* makeField(const QString& placeholder, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    tarn::tarnGlassInputField(field, 6, 8, 4);
    field->setPlaceholderText(placeholder);
    return field;
}

QToolButton* makeTrashButton(QWidget* parent) {
    return tarn::makeBareIconButton(
        tarn::symbolIcon("trash", tarn::qColor(tarn::TarnGlassTokens::danger), 15), 15, parent);
}

bool needsRefresh(const ViewModelChanges* changes,
                  std::initializer_list<QuillerViewModelField> fields) {
    return !changes || changes->containsAny(fields);
}

QSplitter* makePaneSplit(const char* name, QWidget* left, QWidget* right, int leftShare,
                         int rightShare, QWidget* parent) {
    auto* split = new QSplitter(Qt::Horizontal, parent);
    split->setObjectName(QString::fromUtf8(name));
    split->setChildrenCollapsible(false);
    split->setHandleWidth(14);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, leftShare);
    split->setStretchFactor(1, rightShare);
    split->setSizes({leftShare, rightShare});
    return split;
}

QScrollArea* makeClearScrollArea(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(content);
    // After setWidget, which turns the content's own fill on.
    for (QWidget* layer : {static_cast<QWidget*>(scroll), scroll->viewport(), content})
        layer->setAutoFillBackground(false);
    tarn::dressGlassScrollBars(scroll);
    return scroll;
}

ScrollColumn makeScrollColumn(int spacing, QWidget* parent) {
    auto* content = new QWidget;
    QVBoxLayout* column = columnLayout(content, spacing);
    column->addStretch(1);
    return {makeClearScrollArea(content, parent), column};
}

SymbolTitle::SymbolTitle(std::string_view symbol, const QFont& font, const QColor& colour,
                         QWidget* parent)
    : QWidget(parent), m_text(makeLabel(font, colour, this)) {
    auto* icon = new QLabel(this);
    const int size = static_cast<int>(std::lround(QFontMetricsF(font).height() * 0.95));
    icon->setPixmap(tarn::symbolIcon(symbol, colour, size).pixmap(size, size));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(icon);
    row->addWidget(m_text);
}

void SymbolTitle::setText(const QString& text) {
    if (m_text->text() != text)
        m_text->setText(text);
}

QString SymbolTitle::text() const {
    return m_text->text();
}

CapsuleLabel::CapsuleLabel(const QFont& font, int horizontalPadding, int verticalPadding,
                           QWidget* parent)
    : QWidget(parent), m_horizontal(horizontalPadding), m_vertical(verticalPadding) {
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleLabel::setCapsule(const QString& text, const QColor& textColour, const QColor& fill) {
    if (text == m_text && textColour == m_textColour && fill == m_fill)
        return;
    const bool resized = text != m_text;
    m_text = text;
    m_textColour = textColour;
    m_fill = fill;
    if (resized)
        updateGeometry();
    update();
}

QSize CapsuleLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(m_text) + 2 * m_horizontal,
            metrics.height() + 2 * m_vertical};
}

void CapsuleLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(rect());
    painter.fillPath(tarn::glassShape(area, tarn::capsuleRadius(area)), m_fill);
    painter.setPen(m_textColour);
    painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

StatusDot::StatusDot(QWidget* parent) : QWidget(parent) {
    setFixedSize(10, 10);
}

void StatusDot::setLit(bool lit) {
    if (m_lit == lit)
        return;
    m_lit = lit;
    update();
}

QColor StatusDot::colour() const {
    return tarn::qColor(m_lit ? tarn::TarnGlassTokens::success : tarn::TarnGlassTokens::textMuted);
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour());
    painter.drawEllipse(QRectF(rect()));
}

FittedTextBox::FittedTextBox(const QFont& font, const QColor& colour, QWidget* parent)
    : QPlainTextEdit(parent), m_feeder(new PiecewiseTextFeeder(this)) {
    setReadOnly(true);
    // Nothing to undo in a box the user cannot edit, and a long text laid
    // out in pieces would pile up an undo step per piece.
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setFont(font);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tarn::dressGlassScrollBars(this);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    setTextColour(colour);
}

void FittedTextBox::setText(std::string_view text) {
    if (m_shown != text)
        setText(SharedText(std::string(text)));
}

void FittedTextBox::setText(const SharedText& text) {
    if (m_shown == text)
        return;
    m_shown = text;
    // The old text goes first: a change of the scroll bar resizes the box,
    // which would measure a long old text whole to fit it.
    m_feeder->setText(m_shown, fitWholeUpTo);
    m_scrolls = m_shown.size() > fitWholeUpTo;
    setVerticalScrollBarPolicy(m_scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    fitHeight();
}

void FittedTextBox::setText(const QString& text) {
    setText(SharedText(tarn::qt::toStdString(text)));
}

bool FittedTextBox::isLayingOut() const {
    return m_feeder->isFeeding();
}

void FittedTextBox::setTextColour(const QColor& colour) {
    QPalette palette = this->palette();
    if (palette.color(QPalette::Text) == colour)
        return;
    palette.setColor(QPalette::Text, colour);
    setPalette(palette);
}

QSize FittedTextBox::sizeHint() const {
    return {QPlainTextEdit::sizeHint().width(), std::max(m_fittedHeight, fontMetrics().height())};
}

void FittedTextBox::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

QMimeData* FittedTextBox::createMimeDataFromSelection() const {
    auto* copied = new QMimeData;
    copied->setText(paneOriginalText(textCursor()));
    return copied;
}

void FittedTextBox::fitHeight() {
    const QMargins margins = contentsMargins();
    int fitted = 0;
    if (m_scrolls) {
        // Measured from the font, not from the text: the text is not all
        // laid out, and never will be.
        fitted = scrollingLines * fontMetrics().lineSpacing();
    } else {
        auto* layout = qobject_cast<QPlainTextDocumentLayout*>(document()->documentLayout());
        if (layout == nullptr)
            return;
        double height = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            height += layout->blockBoundingRect(block).height();
        fitted = static_cast<int>(std::ceil(height));
    }
    fitted += margins.top() + margins.bottom() + 2;
    if (fitted == m_fittedHeight)
        return;
    m_fittedHeight = fitted;
    setFixedHeight(fitted);
}

QString stopLabel(tarn::TarnLanguage language) {
    return viewText("Stop", "Durdur", language);
}

void stopOnEscape(QWidget* screen, std::function<void()> stop) {
    // A window shortcut: it works wherever the focus is in the window, the
    // header's tabs included. A tab switch destroys the screen and it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), screen);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, screen, [stop = std::move(stop)] {
        if (QApplication::activeModalWidget() == nullptr &&
            QApplication::activePopupWidget() == nullptr)
            stop();
    });
}

namespace {

// One frame of the spinner a busy button shows as its icon, turned `step`
// twelfths of a turn.
QIcon spinnerFrame(int step, const QColor& colour, int size, double pixelRatio) {
    QPixmap pixmap(QSize(size, size) * pixelRatio);
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    tarn::TarnProgressIndicator::paintFrame(painter, QRectF(0, 0, size, size), colour, step * 30);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

BusyButton::BusyButton(QAbstractButton* button, const QColor& colour)
    : m_button(button), m_spinner(new QTimer(button)) {
    // A turn a second, in twelve frames. The timer belongs to the button and
    // turns nothing of this object, which may go first.
    m_spinner->setInterval(83);
    QObject::connect(m_spinner, &QTimer::timeout, button, [button, colour, step = 0]() mutable {
        step = (step + 1) % 12;
        button->setIcon(
            spinnerFrame(step, colour, button->iconSize().height(), button->devicePixelRatioF()));
    });
    m_colour = colour;
    m_button->setProperty("busy", false);
}

void BusyButton::setLabel(const QString& text, const QIcon& icon) {
    m_text = text;
    m_icon = icon;
    refresh();
}

void BusyButton::setStopLabel(const QString& text) {
    m_stopText = text;
    refresh();
}

void BusyButton::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    refresh();
}

void BusyButton::refresh() {
    // The button keeps its labelled size while it is busy, so the row around
    // it does not jump; it is measured while the label still shows.
    if (!m_busy)
        m_button->setMinimumSize(0, 0);
    else if (!m_button->property("busy").toBool())
        m_button->setMinimumSize(m_button->sizeHint());
    m_button->setProperty("busy", m_busy);
    const QString text = m_busy ? m_stopText : m_text;
    if (m_button->text() != text)
        m_button->setText(text);
    if (m_busy && !m_spinner->isActive()) {
        m_button->setIcon(spinnerFrame(0, m_colour, m_button->iconSize().height(),
                                       m_button->devicePixelRatioF()));
        m_spinner->start();
    } else if (!m_busy) {
        m_spinner->stop();
        m_button->setIcon(m_icon);
    }
}

} // namespace quiller
