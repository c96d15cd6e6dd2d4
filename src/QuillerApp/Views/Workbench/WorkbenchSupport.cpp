#include "QuillerApp/Views/Workbench/WorkbenchSupport.h"

#include "QuillerApp/Views/Shared/ViewColours.h"
#include "QuillerApp/Views/Shared/ViewParts.h"
#include "TarnKit/Design/Foundation/TarnFonts.h"
#include "TarnKit/Design/Glass/TarnGlassButtons.h"
#include "TarnKit/Design/Glass/TarnGlassControls.h"
#include "TarnKit/Design/Glass/TarnGlassInputField.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Design/Layout/TarnFlowLayout.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>

namespace quiller::workbench {

QString text(const QuillerViewModel& model, std::string_view en, std::string_view tr) {
    return viewText(en, tr, model.language());
}

bool editActiveRequest(QuillerViewModel& model, const std::function<void(APIRequestSpec&)>& edit) {
    const auto indices = model.activeRequestIndices();
    if (!indices)
        return false;
    const tarn::UUID id = model.collections()[indices->col].requests[indices->req].id;
    if (!model.updateRequest(id, edit))
        return false;
    model.persist();
    return true;
}

QLayout* glassButtonRow(QWidget* owner, const std::vector<QString>& titles,
                        const std::vector<QString>& names, int spacing,
                        const std::function<void(std::size_t)>& onPress,
                        std::span<tarn::TarnGlassButton*> buttons) {
    auto* row = new tarn::TarnFlowLayout(spacing, spacing);
    for (std::size_t i = 0; i < titles.size() && i < buttons.size(); ++i) {
        auto* button = new tarn::TarnGlassButton(titles[i], false, owner);
        button->setObjectName(names[i]);
        QObject::connect(button, &QAbstractButton::clicked, owner, [onPress, i] { onPress(i); });
        row->addWidget(button);
        buttons[i] = button;
    }
    return row;
}

void setActiveButton(std::span<tarn::TarnGlassButton* const> buttons, std::size_t active) {
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setActive(i == active);
}

QFrame* divider(Qt::Orientation orientation, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, tarn::qColor(tarn::TarnGlassTokens::borderSubtle));
    line->setPalette(palette);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    return line;
}

QLabel* label(const QString& text, qreal pixelSize, int weight, Face face, const QColor& colour,
              QWidget* parent) {
    QLabel* shown = makeLabel(
        tarn::fonts::system(pixelSize, static_cast<QFont::Weight>(weight), face), colour, parent);
    shown->setText(text);
    return shown;
}

void styleField(QLineEdit* field, Face face, qreal pixelSize) {
    tarn::tarnGlassInputField(field, 7, 9, 5);
    if (face == Face::monospaced || pixelSize != 12.5)
        field->setFont(tarn::fonts::system(pixelSize, QFont::Normal, face));
}

void styleComboBox(QComboBox* box) {
    box->setFont(tarn::fonts::system(12.5));
    tarn::dressGlassComboBox(box, studioAccent());
}

void styleTextPane(QPlainTextEdit* pane, int padding, qreal monospacedSize) {
    pane->setFrameShape(QFrame::NoFrame);
    pane->setFont(tarn::fonts::system(monospacedSize, QFont::Normal, Face::monospaced));
    tarn::setGlassTextColours(pane);
    // Selected text keeps the pane's light ink on the grey of the
    // selection: the palette's ink for selections is dark, made for the
    // bright accent, and reads at 2.5:1 on this grey.
    pane->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: rgba(0, 0, 0, 71); border: none; "
                       "border-radius: 8px; padding: %1px; "
                       "selection-background-color: rgba(255, 255, 255, 60); "
                       "selection-color: %2; }")
            .arg(padding)
            .arg(tarn::qColor(tarn::TarnGlassTokens::textPrimary).name(QColor::HexArgb)));
    tarn::dressGlassScrollBars(pane);
}

} // namespace quiller::workbench
