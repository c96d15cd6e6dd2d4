#include "TarnKit/Design/Sheets/TarnRuntimeLogsCard.h"

#include "TarnKit/Base/Numbers.h"
#include "TarnKit/Design/Foundation/TarnFonts.h"
#include "TarnKit/Design/Foundation/TarnSymbols.h"
#include "TarnKit/Design/Glass/TarnGlassButtons.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/PlatformQt/QtConversions.h"
#include "TarnKit/Text/UnicodeText.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <array>
#include <cmath>

namespace tarn {
namespace {

TarnColor levelColour(TarnLogLevel level) {
    switch (level) {
    case TarnLogLevel::debug:
        return TarnGlassTokens::textMuted;
    case TarnLogLevel::info:
        return TarnGlassTokens::successText;
    case TarnLogLevel::warn:
        return TarnGlassTokens::warningText;
    case TarnLogLevel::error:
        return TarnGlassTokens::dangerText;
    }
    return TarnGlassTokens::textMuted;
}

TarnGlassButton* toolButton(const QString& text, const char* objectName) {
    auto* button = new TarnGlassButton(text);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFont(fonts::font(TarnTextStyle::caption));
    return button;
}

QLabel* fixedColumn(const QString& text, const QFont& font, const TarnColor& colour, int width) {
    QLabel* label = sheetLabel(text, font, colour);
    label->setFixedWidth(width);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

// A message as its row shows it. A message of a megabyte (a server's answer
// quoted in an error) would hold the window for seconds while it is laid out:
// a longer one shows its start and its length; Copy takes the whole log as
// written.
QString shownMessage(std::string_view message, TarnLanguage language) {
    QString whole = qt::toQString(message);
    if (whole.size() <= TarnRuntimeLogsCard::longestShownMessage)
        return whole;
    qsizetype cut = TarnRuntimeLogsCard::longestShownMessage;
    if (whole[cut].isLowSurrogate())
        --cut;
    const std::string count = numbers::formatInteger(static_cast<long long>(whole.size()));
    return whole.left(cut) + QStringLiteral("\u2026 ") +
           viewText("(" + count + " characters in all; Copy takes them whole)",
                    "(toplam " + count + " karakter; Kopyala hepsini al\u0131r)", language);
}

// A row's message: selectable read-only text that wraps at the row's width,
// breaking a word that is wider than the row (a long URL) anywhere, and is
// as tall as its lines. A label cannot break inside a word: one long word
// made the card, and the sheet with it, as wide as the word, and pushed the
// toolbar past the window's edge.
class LogMessageText final : public QPlainTextEdit {
public:
    LogMessageText(const QString& text, const QFont& font, const QColor& colour) {
        setObjectName(QStringLiteral("logMessage"));
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFocusPolicy(Qt::ClickFocus);
        setTabChangesFocus(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setFont(font);
        QPalette shades = palette();
        shades.setColor(QPalette::Base, Qt::transparent);
        shades.setColor(QPalette::Text, colour);
        setPalette(shades);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        document()->setDocumentMargin(0);
        setContentsMargins(0, 0, 0, 0);
        setViewportMargins(0, 0, 0, 0);
        setPlainText(text);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }

    // The lines the text takes at `width`, laid out as the editor lays out
    // its blocks; the text is bounded (shownMessage), so this is too.
    int heightForWidth(int width) const override {
        if (width == m_measuredWidth)
            return m_measuredHeight;
        QTextOption option = document()->defaultTextOption();
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        // A little narrower than the editor wraps (it keeps room for the
        // caret): a line too many leaves a gap, one too few would be cut.
        const qreal lineWidth = std::max(1, width - 4);
        qreal height = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            QTextLayout layout(block.text(), font());
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(lineWidth);
                height += line.height();
            }
            layout.endLayout();
        }
        m_measuredWidth = width;
        m_measuredHeight = static_cast<int>(std::ceil(height));
        return m_measuredHeight;
    }

    QSize sizeHint() const override {
        // As wide as the row lets it be; the width asked for here never
        // holds a row wide.
        return {minimumSizeHint().width(), heightForWidth(width() > 0 ? width() : 400)};
    }
    QSize minimumSizeHint() const override {
        return {fontMetrics().averageCharWidth() * 8, fontMetrics().height()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QPlainTextEdit::resizeEvent(event);
        // Shown from its first line whatever the layout tried before.
        verticalScrollBar()->setValue(0);
    }

private:
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};

} // namespace

std::string TarnRuntimeLogsCard::timeOfDay(std::string_view timestamp) {
    const std::size_t t = timestamp.find('T');
    const std::string_view from = t == std::string_view::npos ? timestamp : timestamp.substr(t + 1);
    return std::string(text::prefixCharacters(from, 8));
}

TarnRuntimeLogsCard::TarnRuntimeLogsCard(TarnAppLogger& logger, TarnProductPalette palette,
                                         TarnLanguage language, TarnSheetPorts ports,
                                         QWidget* parent)
    : TarnGlassCard(16, 14, parent), m_logger(logger), m_palette(palette), m_language(language),
      m_ports(std::move(ports)) {
    setObjectName(QStringLiteral("runtimeLogsCard"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // The title and the controls share one row while it is wide enough for
    // both; in a narrower card the title stands above the controls rather
    // than being cut.
    m_toolbar = new QBoxLayout(QBoxLayout::LeftToRight);
    m_toolbar->setSpacing(8);
    const QColor ink = qColor(TarnGlassTokens::textPrimary);
    m_titleBox = new QWidget;
    m_titleBox->setObjectName(QStringLiteral("logsTitle"));
    auto* titleRow = new QHBoxLayout(m_titleBox);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(symbolPixmap("doc.text.magnifyingglass", ink, 14, devicePixelRatioF()));
    titleRow->addWidget(icon);
    QLabel* title =
        sheetLabel(viewText("Rotating Runtime Logs", "Uygulama Çalışma Logları", language),
                   fonts::font(TarnTextStyle::headline), TarnGlassTokens::textPrimary);
    title->setObjectName(QStringLiteral("logsTitleText"));
    // Never what holds the card wide: too narrow a card wraps the toolbar.
    title->setMinimumWidth(1);
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_toolbar->addWidget(m_titleBox, 1);

    m_controls = new QWidget;
    auto* toolbar = new QHBoxLayout(m_controls);
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(8);
    toolbar->addStretch(1);

    // The level filter: four segments in a 230-wide row.
    auto* filter = new QWidget;
    filter->setObjectName(QStringLiteral("levelFilter"));
    filter->setFixedWidth(230);
    auto* segments = new QHBoxLayout(filter);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(2);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    const std::array<QString, 4> titles = {viewText("All", "Tümü", language),
                                           QStringLiteral("INFO+"), QStringLiteral("WARN+"),
                                           QStringLiteral("ERROR")};
    for (std::size_t i = 0; i < kAllLogLevels.size(); ++i) {
        auto* segment = new TarnGlassButton(titles[i], i == 0);
        segment->setObjectName(QStringLiteral("levelSegment%1").arg(i));
        segment->setCheckable(true);
        segment->setChecked(i == 0);
        segment->setFont(fonts::font(TarnTextStyle::caption));
        // A segmented picker: the segments share the 230 points edge to edge.
        segment->setHorizontalPadding(3);
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        segments->addWidget(segment);
        group->addButton(segment, static_cast<int>(i));
    }
    connect(group, &QButtonGroup::idClicked, this, [this, group](int id) {
        for (QAbstractButton* button : group->buttons())
            static_cast<TarnGlassButton*>(button)->setActive(button == group->button(id));
        selectLevel(kAllLogLevels[static_cast<std::size_t>(id)]);
    });
    toolbar->addWidget(filter);

    auto* refresh = toolButton({}, "refreshLogsButton");
    refresh->setIcon(symbolIcon("arrow.clockwise", ink, 12));
    refresh->setToolTip(viewText("Refresh logs", "Logları yenile", language));
    connect(refresh, &QAbstractButton::clicked, this, &TarnRuntimeLogsCard::reload);
    toolbar->addWidget(refresh);

    m_copyButton = toolButton(viewText("Copy", "Kopyala", language), "copyLogsButton");
    m_copyButton->setIcon(symbolIcon("doc.on.doc", ink, 12));
    connect(m_copyButton, &QAbstractButton::clicked, this, &TarnRuntimeLogsCard::copy);
    toolbar->addWidget(m_copyButton);

    auto* folder = toolButton(viewText("Folder", "Klasör", language), "revealLogsButton");
    folder->setIcon(symbolIcon("folder", ink, 12));
    connect(folder, &QAbstractButton::clicked, this, [this] {
        if (m_ports.fileReveal)
            m_ports.fileReveal->reveal(m_logger.pathToReveal());
    });
    toolbar->addWidget(folder);

    auto* clear = toolButton(viewText("Clear", "Temizle", language), "clearLogsButton");
    clear->setIcon(symbolIcon("trash", ink, 12));
    connect(clear, &QAbstractButton::clicked, this, [this] {
        m_logger.clear();
        reload();
    });
    toolbar->addWidget(clear);
    m_toolbar->addWidget(m_controls);
    column->addLayout(m_toolbar);

    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("logList"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    column->addWidget(m_list);
    setContent(content);
    rebuildRows();
}

bool TarnRuntimeLogsCard::toolbarWrapped() const {
    return m_toolbar->direction() == QBoxLayout::TopToBottom;
}

void TarnRuntimeLogsCard::resizeEvent(QResizeEvent* event) {
    fitToolbar();
    TarnGlassCard::resizeEvent(event);
}

void TarnRuntimeLogsCard::fitToolbar() {
    const int available = width() - 2 * static_cast<int>(std::lround(padding()));
    const int needed =
        m_titleBox->sizeHint().width() + m_toolbar->spacing() + m_controls->sizeHint().width();
    const auto direction = needed <= available ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_toolbar->direction() != direction)
        m_toolbar->setDirection(direction);
}

void TarnRuntimeLogsCard::reload() {
    std::vector<TarnLogEntry> entries = m_logger.recentEntries(listLimit, m_selectedMinLevel);
    if (entries == m_entries && m_rows->count() > 0)
        return;
    m_entries = std::move(entries);
    rebuildRows();
}

void TarnRuntimeLogsCard::selectLevel(TarnLogLevel level) {
    m_selectedMinLevel = level;
    reload();
}

void TarnRuntimeLogsCard::copy() {
    const std::string text = m_logger.exportPlainText(copyLimit, m_selectedMinLevel);
    if (m_ports.clipboard)
        m_ports.clipboard->setText(text);
    m_copiedToast = true;
    m_copyButton->setText(viewText("Copied", "Kopyalandı", m_language));
    m_copyButton->updateGeometry();
}

void TarnRuntimeLogsCard::rebuildRows() {
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (m_entries.empty()) {
        QLabel* empty =
            sheetLabel(viewText("No runtime log entries match the filter yet.",
                                "Filtreye uyan çalışma logu henüz yok.", m_language),
                       fonts::font(TarnTextStyle::caption), TarnGlassTokens::textSecondary);
        empty->setObjectName(QStringLiteral("emptyLogText"));
        empty->setContentsMargins(0, 8, 0, 8);
        m_rows->addWidget(empty);
        return;
    }
    QColor accent = qColor(TarnGlassTokens::textVariant(productpalette::accentColor(m_palette)));
    accent.setAlphaF(accent.alphaF() * 0.9);
    QColor rowFill = qColor(TarnGlassTokens::surface1);
    rowFill.setAlphaF(rowFill.alphaF() * 0.65);
    const QFont mono10 = fonts::system(10, QFont::Normal, fonts::Face::monospaced);
    for (const TarnLogEntry& entry : m_entries) {
        auto* row = new TarnRoundedFill(rowFill, 6);
        row->setObjectName(QStringLiteral("logRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(6, 3, 6, 3);
        line->setSpacing(8);
        line->addWidget(fixedColumn(qt::toQString(timeOfDay(entry.timestamp)), mono10,
                                    TarnGlassTokens::textMuted, 66),
                        0, Qt::AlignTop);
        line->addWidget(fixedColumn(qt::toQString(label(entry.level)),
                                    fonts::system(9.5, QFont::Bold, fonts::Face::monospaced),
                                    levelColour(entry.level), 42),
                        0, Qt::AlignTop);
        QLabel* category = fixedColumn(QStringLiteral("[%1]").arg(qt::toQString(entry.category)),
                                       mono10, TarnGlassTokens::textPrimary, 82);
        QPalette palette = category->palette();
        palette.setColor(QPalette::WindowText, accent);
        category->setPalette(palette);
        line->addWidget(category, 0, Qt::AlignTop);
        auto* message = new LogMessageText(shownMessage(entry.message, m_language),
                                           fonts::system(11), qColor(TarnGlassTokens::textPrimary));
        line->addWidget(message, 1, Qt::AlignTop);
        m_rows->addWidget(row);
    }
}

} // namespace tarn
