#include "QuillerApp/Views/Shared/RowListParts.h"

#include "QuillerApp/Views/Shared/KeyedRowStack.h"
#include "QuillerApp/Views/Shared/ViewParts.h"
#include "TarnKit/Design/Foundation/Bindings.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Design/Glass/TarnRoundedFill.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

namespace quiller {

QLabel* addHeading(QVBoxLayout* column, QWidget* parent, const QFont& font, const char* name) {
    QLabel* heading = makeLabel(font, tarn::qColor(tarn::TarnGlassTokens::textPrimary), parent);
    heading->setObjectName(QString::fromUtf8(name));
    column->addWidget(heading);
    return heading;
}

std::unique_ptr<KeyedRowStack> addRowList(QVBoxLayout* column, QWidget* parent, const char* name) {
    const ScrollColumn list = makeScrollColumn(6, parent);
    list.area->setObjectName(QString::fromUtf8(name));
    column->addWidget(list.area, 1);
    return std::make_unique<KeyedRowStack>(list.column);
}

tarn::TarnRoundedFill* makeListRow(const char* name, int padding) {
    auto* row = new tarn::TarnRoundedFill(tarn::qColor(tarn::TarnGlassTokens::surface2), 8);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setObjectName(QString::fromUtf8(name));
    return row;
}

QHBoxLayout* rowLine(QWidget* row) {
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    return line;
}

QLineEdit* makeBoundField(const char* name, const QString& placeholder, QWidget* parent,
                          std::function<void(const std::string&)> edited) {
    QLineEdit* field = makeField(placeholder, parent);
    field->setObjectName(QString::fromUtf8(name));
    tarn::bindings::bindLineEdit(field, std::move(edited));
    return field;
}

} // namespace quiller
