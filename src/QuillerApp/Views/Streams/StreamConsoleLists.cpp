#include "QuillerApp/Views/Streams/StreamConsoleLists.h"

#include "QuillerApp/ViewModels/BoundedText.h"
#include "QuillerApp/Views/Shared/GlassRowPainter.h"
#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "TarnKit/Design/Foundation/TarnFonts.h"
#include "TarnKit/Design/Foundation/TarnSymbols.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <utility>

namespace quiller {

using namespace tarn;

namespace {
// A row shows one line: the text beyond what a line can hold is never measured.
constexpr qsizetype kShownCharacters = 600;
} // namespace

// --- Model -------------------------------------------------------------------------

NewestFirstListModel::NewestFirstListModel(QuillerViewModelField field, Size size, Data data,
                                           QObject* parent)
    : QAbstractListModel(parent), m_field(field), m_size(std::move(size)), m_data(std::move(data)),
      m_rowCount(static_cast<int>(m_size())) {}

void NewestFirstListModel::apply(const ViewModelChanges& changes) {
    if (!changes.contains(m_field))
        return;
    // The consoles' lists grow at the top and, once full, lose their oldest
    // rows at the end. Followed through the turn's records: `fresh` rows
    // arrived at the top that the view does not know yet, `known` of the
    // view's rows are still there, below them. Anything else (a new stream
    // emptying the list, a replaced list) is shown afresh.
    std::size_t fresh = 0;
    auto known = static_cast<std::size_t>(m_rowCount);
    bool followed = true;
    for (const ViewModelChange& change : changes.records) {
        if (change.field != m_field)
            continue;
        if (change.kind == ListChangeKind::inserted && change.first == 0) {
            fresh += change.count;
        } else if (change.kind == ListChangeKind::removed &&
                   change.first + change.count == fresh + known) {
            const std::size_t fromKnown = std::min(change.count, known);
            known -= fromKnown;
            fresh -= change.count - fromKnown;
        } else {
            followed = false;
            break;
        }
    }
    const std::size_t size = m_size();
    if (!followed || fresh + known != size) {
        beginResetModel();
        m_rowCount = static_cast<int>(size);
        endResetModel();
        return;
    }
    if (known < static_cast<std::size_t>(m_rowCount)) {
        beginRemoveRows({}, static_cast<int>(known), m_rowCount - 1);
        m_rowCount = static_cast<int>(known);
        endRemoveRows();
    }
    if (fresh == 0)
        return;
    beginInsertRows({}, 0, static_cast<int>(fresh) - 1);
    m_rowCount = static_cast<int>(size);
    endInsertRows();
}

QVariant NewestFirstListModel::rowText(std::string_view text, int role) {
    // A line shows kShownCharacters at most (see the delegate); four bytes
    // hold any of them.
    const std::size_t bytes = role == selectableTextRole
                                  ? boundedText::paneBytes
                                  : 4 * static_cast<std::size_t>(kShownCharacters);
    return tarn::qt::toQString(boundedText::firstBytes(text, bytes));
}

std::optional<std::size_t> NewestFirstListModel::sourcePosition(int row) const {
    const int size = static_cast<int>(m_size());
    const int position = row + std::max(0, size - m_rowCount);
    if (row < 0 || position >= size)
        return std::nullopt;
    return static_cast<std::size_t>(position);
}

int NewestFirstListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount;
}

QVariant NewestFirstListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const auto position = sourcePosition(index.row());
    return position ? m_data(*position, role) : QVariant();
}

Qt::ItemFlags NewestFirstListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editable only so that the read-only field for selecting the text opens.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

// --- Delegate ----------------------------------------------------------------------

namespace {

constexpr int kPadding = 8;
constexpr int kRowGap = 6;
constexpr double kRadius = 8;
constexpr int kTitleSpacing = 2;
constexpr int kSymbolSize = 14;
constexpr int kSymbolSpacing = 8;

QFont titleFont() {
    return fonts::system(10.5, QFont::Bold, fonts::Face::monospaced);
}
QFont textFont() {
    return fonts::system(12, QFont::Normal, fonts::Face::monospaced);
}

QString oneLine(const QString& text) {
    QString shown = text.left(kShownCharacters);
    for (QChar& character : shown)
        if (character == QLatin1Char('\n') || character == QLatin1Char('\r') ||
            character == QLatin1Char('\t'))
            character = QLatin1Char(' ');
    return shown;
}

} // namespace

ConsoleRowDelegate::ConsoleRowDelegate(Style style, QObject* parent)
    : QStyledItemDelegate(parent), m_style(style) {}

QRect ConsoleRowDelegate::textRect(const QRect& rowRect) const {
    const int lineHeight = QFontMetrics(textFont()).lineSpacing();
    if (m_style == Style::event) {
        const int top =
            rowRect.top() + kPadding + QFontMetrics(titleFont()).lineSpacing() + kTitleSpacing;
        return {rowRect.left() + kPadding, top, rowRect.width() - 2 * kPadding, lineHeight};
    }
    const int left = rowRect.left() + kPadding + kSymbolSize + kSymbolSpacing;
    return {left, rowRect.top() + kPadding, rowRect.right() - kPadding - left + 1,
            std::max(lineHeight, kSymbolSize)};
}

QSize ConsoleRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QRect text = textRect(QRect(0, 0, std::max(option.rect.width(), 100), 0));
    return {text.right() + kPadding + 1, text.bottom() + 1 + kPadding + kRowGap};
}

void ConsoleRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QRect card = option.rect.adjusted(0, 0, 0, -kRowGap);
    const QRect text = textRect(option.rect);
    GlassRowPainter row(*painter, card, kRadius);

    if (m_style == Style::event) {
        const QRect title(text.left(), card.top() + kPadding, text.width(),
                          QFontMetrics(titleFont()).lineSpacing());
        row.drawElidedLine(title, oneLine(index.data(NewestFirstListModel::titleRole).toString()),
                           titleFont(), tarn::textColor(m_accent));
    } else {
        const bool outgoing = index.data(NewestFirstListModel::outgoingRole).toBool();
        paintSymbol(*painter, outgoing ? "arrow.up.circle.fill" : "arrow.down.circle.fill",
                    QRectF(card.left() + kPadding, card.top() + kPadding, kSymbolSize, kSymbolSize),
                    outgoing ? m_accent : qColor(TarnGlassTokens::success));
    }

    // The open field shows the text while the user selects in it.
    if (index != m_editing) {
        const QRect line(text.left(), text.top(), text.width(),
                         QFontMetrics(textFont()).lineSpacing());
        row.drawElidedLine(line, oneLine(index.data(NewestFirstListModel::textRole).toString()),
                           textFont(), qColor(TarnGlassTokens::textPrimary));
    }
}

QWidget* ConsoleRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex& index) const {
    m_editing = index;
    auto* field = new QLineEdit(parent);
    field->setObjectName(QStringLiteral("consoleRowText"));
    field->setReadOnly(true);
    field->setFrame(false);
    field->setFont(textFont());
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; "
                                        "padding: 0; color: %1; }")
                             .arg(qColor(TarnGlassTokens::textPrimary).name(QColor::HexArgb)));
    return field;
}

void ConsoleRowDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    m_editing = QPersistentModelIndex();
    QStyledItemDelegate::destroyEditor(editor, index);
}

void ConsoleRowDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* field = static_cast<QLineEdit*>(editor);
    field->setText(index.data(NewestFirstListModel::selectableTextRole).toString());
    field->setCursorPosition(0);
    field->selectAll();
}

void ConsoleRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex&) const {
    const QRect text = textRect(option.rect);
    editor->setGeometry(text.left(), text.top(), text.width(),
                        QFontMetrics(textFont()).lineSpacing());
}

} // namespace quiller
