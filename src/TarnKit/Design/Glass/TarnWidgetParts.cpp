#include "TarnKit/Design/Glass/TarnWidgetParts.h"

#include "TarnKit/Design/Glass/TarnGlassCard.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/PlatformQt/QtConversions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

namespace tarn {

QString viewText(std::string_view en, std::string_view tr, TarnLanguage language) {
    return qt::toQString(tarnText(en, tr, language));
}

QLabel* makeLabel(const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Texts come from users and servers: never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    setTextColour(label, colour);
    return label;
}

void setTextColour(QWidget* widget, const QColor& colour) {
    // setPalette does nothing when the palette is unchanged, so refreshes may
    // call this freely.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QVBoxLayout* columnLayout(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

CardColumn makeCardColumn(const char* name, double padding, double cornerRadius, int spacing) {
    auto* card = new TarnGlassCard(padding, cornerRadius);
    card->setObjectName(QString::fromUtf8(name));
    auto* content = new QWidget;
    QVBoxLayout* column = columnLayout(content, spacing);
    card->setContent(content);
    return {card, content, column};
}

QToolButton* makeBareIconButton(const QIcon& icon, int size, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(icon);
    button->setIconSize(QSize(size, size));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: none; }"));
    return button;
}

namespace {

bool isReturn(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// A button leaves Return to its parents, where a dialog would press its
// default push button whatever has the focus: the sheet hears it first and
// presses the button the user is on.
class ReturnPressesFocusedButton final : public QObject {
public:
    explicit ReturnPressesFocusedButton(QWidget* sheet) : QObject(sheet), m_sheet(sheet) {
        sheet->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != m_sheet || event->type() != QEvent::KeyPress ||
            !isReturn(*static_cast<QKeyEvent*>(event)))
            return false;
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (button == nullptr || !m_sheet->isAncestorOf(button) || !button->isEnabled())
            return false;
        button->click();
        return true;
    }

private:
    QWidget* m_sheet;
};

} // namespace

void bindSheetKeys(QWidget* sheet, std::function<QAbstractButton*()> mainButton) {
    new ReturnPressesFocusedButton(sheet);
    auto press = [mainButton = std::move(mainButton)] {
        QAbstractButton* button = mainButton ? mainButton() : nullptr;
        if (button != nullptr && button->isVisible() && button->isEnabled())
            button->click();
    };
    // Return on the main keyboard and Enter on the keypad alike.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | key), sheet);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, sheet, press);
    }
}

} // namespace tarn
