#include "TarnKit/Design/Glass/TarnWidgetParts.h"

#include "TarnKit/Design/Glass/TarnGlassCard.h"
#include "TarnKit/Localization/TarnText.h"
#include "TarnKit/PlatformQt/QtConversions.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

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

} // namespace tarn
