#include "QuillerApp/Views/Workbench/ResponseInspectorPane.h"

#include "QuillerApp/Views/Shared/PaneText.h"
#include "QuillerApp/Views/Shared/PiecewiseTextFeeder.h"
#include "QuillerApp/Views/Shared/ViewColours.h"
#include "QuillerApp/Views/Shared/ViewParts.h"
#include "QuillerApp/Views/Workbench/ResponseSummaryView.h"
#include "QuillerApp/Views/Workbench/WorkbenchSupport.h"
#include "TarnKit/Design/Foundation/Bindings.h"
#include "TarnKit/Design/Foundation/TarnFonts.h"
#include "TarnKit/Design/Foundation/TarnSymbols.h"
#include "TarnKit/Design/Glass/TarnGlassButtons.h"
#include "TarnKit/Design/Glass/TarnGlassControls.h"
#include "TarnKit/Design/Glass/TarnGlassPainting.h"
#include "TarnKit/Design/Glass/TarnRoundedFill.h"
#include "TarnKit/Text/UnicodeText.h"
#include "TarnKit/Utilities/TarnByteFormatter.h"
#include "TarnKit/Utilities/TarnGlassTokens.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace quiller::workbench {

// Colours each line of the diff listing by the kind its prefix names ("+ ",
// "- " or two blanks): one text view for the whole diff, no widget per line.
// The kind is read from the line itself, so that it cannot drift from the
// rows however the text was cut into blocks: a carriage return inside a row
// makes a block of its own, which takes the kind of the block before it, as
// does each later display piece of a long row.
class DiffHighlighter final : public QSyntaxHighlighter {
public:
    using QSyntaxHighlighter::QSyntaxHighlighter;

protected:
    void highlightBlock(const QString& text) override {
        using Kind = DiffLineItem::Kind;
        int kind = previousBlockState();
        // A later display piece of a long row is of its row's kind, whatever
        // it begins with.
        if (!continuesLine(currentBlock())) {
            if (text.startsWith(QLatin1String("+ ")))
                kind = static_cast<int>(Kind::added);
            else if (text.startsWith(QLatin1String("- ")))
                kind = static_cast<int>(Kind::removed);
            else if (text.startsWith(QLatin1String("  ")))
                kind = static_cast<int>(Kind::unchanged);
        }
        setCurrentBlockState(kind);
        using namespace tarn::TarnGlassTokens;
        switch (kind) {
        case static_cast<int>(Kind::added):
            setFormat(0, static_cast<int>(text.size()), tarn::qColor(successText));
            break;
        case static_cast<int>(Kind::removed):
            setFormat(0, static_cast<int>(text.size()), tarn::qColor(dangerText));
            break;
        case static_cast<int>(Kind::unchanged):
            setFormat(0, static_cast<int>(text.size()), tarn::qColor(textSecondary));
            break;
        default:
            break;
        }
    }
};

namespace {

using Field = QuillerViewModelField;
namespace bindings = tarn::bindings;

// The page of each tab when there is a response; the placeholder is page 0.
constexpr int kPlaceholderPage = 0;
constexpr int kPrettyPage = 1;
constexpr int kHeadersPage = 2;
constexpr int kAssertionsPage = 3;
constexpr int kDiffPage = 4;
constexpr int kCodePage = 5;

QPlainTextEdit* readOnlyPane(const char* name, int padding, qreal fontSize, QWidget* parent) {
    auto* pane = new PaneTextView(parent);
    pane->setObjectName(QString::fromLatin1(name));
    pane->setReadOnly(true);
    // Read-only texts keep no undo history: a large body would double in memory.
    pane->setUndoRedoEnabled(false);
    pane->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    styleTextPane(pane, padding, fontSize);
    return pane;
}

// A header's value, selectable. A label lays its text out whole, and a server
// may send a value of a hundred kilobytes on one line (a cookie, a token): a
// long one is shown in a short read-only pane of its own, in display pieces,
// that copies it whole.
QWidget* headerValue(const std::string& text) {
    constexpr std::size_t kLongestLabel = 1024;
    const QColor colour = tarn::qColor(tarn::TarnGlassTokens::textPrimary);
    if (text.size() <= kLongestLabel) {
        auto* value = label(toQString(text), 11.5, QFont::Normal, Face::monospaced, colour);
        value->setObjectName(QStringLiteral("headerValue"));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        value->setContentsMargins(0, 3, 0, 3);
        return value;
    }
    auto* value = new PaneTextView;
    value->setObjectName(QStringLiteral("headerValue"));
    value->setReadOnly(true);
    value->setUndoRedoEnabled(false);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value->setFrameShape(QFrame::NoFrame);
    value->setFont(tarn::fonts::system(11.5, QFont::Normal, Face::monospaced));
    QPalette palette = value->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colour);
    value->setPalette(palette);
    value->viewport()->setAutoFillBackground(false);
    value->setFixedHeight(value->fontMetrics().lineSpacing() * 6 + 8);
    tarn::dressGlassScrollBars(value);
    setPaneText(value, text);
    return value;
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

} // namespace

// --- Pane ----------------------------------------------------------------------

ResponseInspectorPane::ResponseInspectorPane(QuillerViewModel& model, ClientUIState& ui,
                                             QWidget* parent)
    : QWidget(parent), m_model(model), m_ui(ui) {
    setObjectName(QStringLiteral("responseInspectorPane"));
    auto* layout = columnLayout(this, 10);

    m_summary = new ResponseSummaryView(m_model, this);
    layout->addWidget(m_summary);

    std::vector<QString> titles;
    std::vector<QString> names;
    for (const ResponseViewerTab tab : responseViewerTabs) {
        titles.push_back(toQString(tabTitle(tab)));
        names.push_back(QStringLiteral("responseTab.") + toQString(rawValue(tab)));
    }
    layout->addLayout(glassButtonRow(
        this, titles, names, 6, [this](std::size_t i) { selectTab(responseViewerTabs[i]); },
        m_tabButtons));
    layout->addWidget(divider(Qt::Horizontal, this));

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("inspectorPages"));
    m_pages->addWidget(makePlaceholder());
    m_pages->addWidget(makePrettyPage());
    m_headersContent = new QWidget;
    m_headersPage = makeClearScrollArea(m_headersContent);
    m_headersPage->setObjectName(QStringLiteral("responseHeaders"));
    new QGridLayout(m_headersContent);
    m_pages->addWidget(m_headersPage);
    m_assertionsContent = new QWidget;
    m_assertionsPage = makeClearScrollArea(m_assertionsContent);
    m_assertionsPage->setObjectName(QStringLiteral("assertionResults"));
    columnLayout(m_assertionsContent, 8);
    m_pages->addWidget(m_assertionsPage);
    m_pages->addWidget(makeDiffPage());
    m_pages->addWidget(makeCodePage());
    layout->addWidget(m_pages, 1);

    retranslate();
    showHeaders();
    showAssertions();
    selectTab(m_ui.responseTab);
}

QWidget* ResponseInspectorPane::makePlaceholder() {
    m_placeholder = new QWidget;
    m_placeholder->setObjectName(QStringLiteral("emptyResponsePlaceholder"));
    auto* layout = columnLayout(m_placeholder, 8);
    layout->addStretch(1);
    auto* icon = new QLabel(m_placeholder);
    QColor iconColour = studioAccent();
    iconColour.setAlphaF(0.75f);
    icon->setPixmap(tarn::symbolPixmap("paperplane.circle", iconColour, 38, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    m_placeholderText = label({}, 12.5, QFont::Normal, Face::proportional,
                              tarn::qColor(tarn::TarnGlassTokens::textMuted), m_placeholder);
    m_placeholderText->setObjectName(QStringLiteral("placeholderText"));
    m_placeholderText->setAlignment(Qt::AlignCenter);
    m_placeholderText->setWordWrap(true);
    layout->addWidget(m_placeholderText);
    layout->addStretch(1);
    return m_placeholder;
}

QWidget* ResponseInspectorPane::makePrettyPage() {
    m_pretty = new QWidget;
    m_pretty->setObjectName(QStringLiteral("prettyPage"));
    auto* layout = columnLayout(m_pretty, 10);
    auto* filterRow = new QHBoxLayout;
    m_filter = new QLineEdit(m_pretty);
    m_filter->setObjectName(QStringLiteral("jsonPathField"));
    m_filter->setPlaceholderText(
        QStringLiteral("JSONPath filter (e.g. $.slideshow.author or $.json.app)"));
    styleField(m_filter, Face::monospaced, 12);
    filterRow->addWidget(m_filter, 1);
    m_copyBody = new tarn::TarnGlassButton({}, false, m_pretty);
    m_copyBody->setObjectName(QStringLiteral("copyResponseButton"));
    filterRow->addWidget(m_copyBody);
    layout->addLayout(filterRow);
    m_filterFoundNothing = label({}, 11.5, QFont::Normal, Face::proportional,
                                 tarn::qColor(tarn::TarnGlassTokens::warningText), m_pretty);
    m_filterFoundNothing->setObjectName(QStringLiteral("jsonPathFoundNothing"));
    m_filterFoundNothing->setWordWrap(true);
    m_filterFoundNothing->hide();
    layout->addWidget(m_filterFoundNothing);

    m_bodyStack = new QStackedWidget(m_pretty);
    m_body = readOnlyPane("prettyBody", 10, 12, m_bodyStack);
    m_bodyFeeder = new PiecewiseTextFeeder(m_body);
    m_bodyStack->addWidget(m_body);
    m_bodyTooLarge = label({}, 12.5, QFont::Normal, Face::proportional,
                           tarn::qColor(tarn::TarnGlassTokens::textMuted), m_bodyStack);
    m_bodyTooLarge->setObjectName(QStringLiteral("bodyTooLarge"));
    m_bodyTooLarge->setAlignment(Qt::AlignCenter);
    m_bodyTooLarge->setWordWrap(true);
    m_bodyStack->addWidget(m_bodyTooLarge);
    layout->addWidget(m_bodyStack, 1);

    bindings::refresh(m_filter, m_model.jsonPathQuery());
    bindings::bindLineEdit(m_filter,
                           [this](const std::string& text) { m_model.setJsonPathQuery(text); });
    connect(m_copyBody, &QAbstractButton::clicked, this, [this] {
        if (m_model.latestResponse())
            m_model.copyResponseBody();
    });
    return m_pretty;
}

QWidget* ResponseInspectorPane::makeDiffPage() {
    m_diffPage = new QWidget;
    m_diffPage->setObjectName(QStringLiteral("diffPage"));
    auto* layout = columnLayout(m_diffPage, 0);
    m_diffMessage = label({}, 13, QFont::Normal, Face::proportional,
                          tarn::qColor(tarn::TarnGlassTokens::textMuted), m_diffPage);
    m_diffMessage->setObjectName(QStringLiteral("diffMessage"));
    m_diffMessage->setAlignment(Qt::AlignCenter);
    m_diffMessage->setWordWrap(true);
    layout->addWidget(m_diffMessage, 1);
    m_diff = readOnlyPane("diffView", 8, 11.5, m_diffPage);
    m_diff->setTextInteractionFlags(Qt::NoTextInteraction);
    // Owned by the document, and moved with it when the feeder replaces it.
    new DiffHighlighter(m_diff->document());
    m_diffFeeder = new PiecewiseTextFeeder(m_diff);
    layout->addWidget(m_diff, 1);
    return m_diffPage;
}

QWidget* ResponseInspectorPane::makeCodePage() {
    m_codePage = new QWidget;
    m_codePage->setObjectName(QStringLiteral("codePage"));
    auto* layout = columnLayout(m_codePage, 10);
    std::vector<QString> titles;
    std::vector<QString> names;
    for (const CodeSnippetLanguage language : allCases<CodeSnippetLanguage>()) {
        titles.push_back(toQString(rawValue(language)));
        names.push_back(QStringLiteral("snippetLanguage.") +
                        QString::number(static_cast<int>(names.size())));
    }
    auto* controls = glassButtonRow(
        m_codePage, titles, names, 4,
        [this](std::size_t i) { m_model.setSnippetLanguage(allCases<CodeSnippetLanguage>()[i]); },
        m_languageButtons);
    m_copySnippet = new tarn::TarnPrimaryButton({}, m_codePage);
    m_copySnippet->setObjectName(QStringLiteral("copySnippetButton"));
    // After the segments, on their line while it has room.
    controls->addWidget(m_copySnippet);
    layout->addLayout(controls);
    m_snippetNote = label({}, 11.5, QFont::Normal, Face::proportional,
                          tarn::qColor(tarn::TarnGlassTokens::dangerText), m_codePage);
    m_snippetNote->setObjectName(QStringLiteral("snippetNote"));
    m_snippetNote->setWordWrap(true);
    m_snippetNote->hide();
    layout->addWidget(m_snippetNote);
    m_snippet = readOnlyPane("snippetView", 10, 12, m_codePage);
    m_snippetFeeder = new PiecewiseTextFeeder(m_snippet);
    layout->addWidget(m_snippet, 1);
    connect(m_copySnippet, &QAbstractButton::clicked, this, [this] { m_model.copyCodeSnippet(); });
    return m_codePage;
}

void ResponseInspectorPane::selectTab(ResponseViewerTab tab) {
    m_ui.responseTab = tab;
    const auto at = std::find(responseViewerTabs.begin(), responseViewerTabs.end(), tab);
    setActiveButton(m_tabButtons, static_cast<std::size_t>(at - responseViewerTabs.begin()));
    showPage();
}

void ResponseInspectorPane::apply(const ViewModelChanges& changes, bool activeRequestChanged) {
    if (changes.contains(Field::language))
        retranslate();
    if (changes.contains(Field::latestResponse)) {
        showHeaders();
        showAssertions();
    }
    // Whether the response shown is the selected request's answer changes
    // with the selection and with what the history holds of it.
    if (activeRequestChanged || changes.containsAny({Field::latestResponse, Field::lastSendFailure,
                                                     Field::language, Field::executionHistory}))
        m_summary->refresh();
    if (changes.containsAny({Field::latestResponse, Field::jsonPathQuery})) {
        bindings::refresh(m_filter, m_model.jsonPathQuery());
        m_prettyDirty = true;
    }
    if (changes.contains(Field::jsonPathResult))
        m_prettyDirty = true;
    // While a large body's path is read, the text shown stays, unless it is
    // another response's.
    if (changes.contains(Field::latestResponse) && m_model.jsonPathResultIsPending()) {
        m_bodyFeeder->clear();
        m_filterFoundNothing->hide();
        m_tooLargeBytes = 0;
        m_bodyStack->setCurrentWidget(m_body);
    }
    if (changes.containsAny({Field::latestResponse, Field::previousResponse, Field::responseDiff}))
        m_diffDirty = true;
    if (activeRequestChanged || changes.containsAny({Field::snippetLanguage, Field::environments,
                                                     Field::activeEnvironmentID}))
        m_codeDirty = true;
    showPage();
}

void ResponseInspectorPane::showPage() {
    const bool hasResponse = m_model.latestResponse().has_value();
    switch (m_ui.responseTab) {
    case ResponseViewerTab::pretty:
        if (hasResponse && m_prettyDirty)
            refreshPretty();
        m_pages->setCurrentIndex(hasResponse ? kPrettyPage : kPlaceholderPage);
        break;
    case ResponseViewerTab::headers:
        m_pages->setCurrentIndex(hasResponse ? kHeadersPage : kPlaceholderPage);
        break;
    case ResponseViewerTab::assertions:
        m_pages->setCurrentIndex(hasResponse ? kAssertionsPage : kPlaceholderPage);
        break;
    case ResponseViewerTab::diff:
        if (m_diffDirty)
            refreshDiff();
        m_pages->setCurrentIndex(kDiffPage);
        break;
    case ResponseViewerTab::code:
        if (m_codeDirty)
            refreshCode();
        m_pages->setCurrentIndex(kCodePage);
        break;
    }
}

bool ResponseInspectorPane::isLayingOutBody() const {
    return m_bodyFeeder->isFeeding();
}

void ResponseInspectorPane::refreshPretty() {
    if (m_model.jsonPathResultIsPending())
        return;
    m_prettyDirty = false;
    const HTTPResponseSnapshot& response = *m_model.latestResponse();
    // Shared, not copied: the response's own text is shown where it lies.
    std::optional<std::string> result = m_model.jsonPathResult();
    // Unsaid, the whole body under a path would read as what the path found.
    m_filterFoundNothing->setVisible(
        !result && !tarn::text::trimmingWhitespace(m_model.jsonPathQuery()).empty());
    SharedText shown = result ? SharedText(std::move(*result)) : response.prettyBodyText;
    // A path result counts at its own size where that is smaller than the
    // body's; a text beyond what a text document can hold is never laid out.
    const std::size_t bodyBytes = response.bodyData.size();
    const std::size_t measured = result ? std::min(bodyBytes, shown.size()) : bodyBytes;
    m_tooLargeBytes = shown.size() > largestShownText ? std::max(measured, shown.size())
                      : measured > largestShownBody   ? measured
                                                      : 0;
    if (m_tooLargeBytes > 0) {
        m_bodyFeeder->clear();
        showTooLargeText();
        m_bodyStack->setCurrentWidget(m_bodyTooLarge);
        return;
    }
    m_bodyStack->setCurrentWidget(m_body);
    m_bodyFeeder->setText(std::move(shown));
}

void ResponseInspectorPane::showTooLargeText() {
    if (m_tooLargeBytes == 0)
        return;
    const std::string size =
        tarn::TarnByteFormatter::format(static_cast<std::int64_t>(m_tooLargeBytes));
    const std::string limit =
        tarn::TarnByteFormatter::format(static_cast<std::int64_t>(largestShownBody));
    m_bodyTooLarge->setText(
        text(m_model,
             "This body (" + size + ") is too large to show here: up to " + limit +
                 " can be shown. Use Copy to take it elsewhere.",
             "Bu g\u00F6vde (" + size +
                 ") burada g\u00F6sterilemeyecek kadar b\u00FCy\u00FCk: en \u00E7ok " + limit +
                 " g\u00F6sterilebilir. Ba\u015Fka bir yere almak i\u00E7in "
                 "Kopyala\u2019y\u0131 kullan\u0131n."));
}

void ResponseInspectorPane::refreshDiff() {
    m_diffDirty = false;
    const bool hasPair = m_model.latestResponse() && m_model.previousResponse();
    m_diffMessage->setVisible(!hasPair);
    m_diff->setVisible(hasPair);
    if (!hasPair) {
        m_diffFeeder->clear();
        return;
    }
    if (m_model.readResponseDiffInBackground()) {
        // Two large bodies are compared off this thread; the rows come with
        // the announcement that they are kept.
        m_diffFeeder->clear();
        return;
    }
    m_diffFeeder->setText(m_model.responseDiffListing());
}

void ResponseInspectorPane::refreshCode() {
    m_codeDirty = false;
    const auto languages = allCases<CodeSnippetLanguage>();
    const auto chosen = std::find(languages.begin(), languages.end(), m_model.snippetLanguage());
    setActiveButton(m_languageButtons, static_cast<std::size_t>(chosen - languages.begin()));
    const std::optional<std::string> note = m_model.codeSnippetNote();
    m_snippetNote->setText(note ? toQString(*note) : QString());
    m_snippetNote->setVisible(note.has_value());
    // A request with a large body makes a snippet as large: laid out like a
    // body, and only when it changed.
    std::string snippet = m_model.generatedCodeSnippet();
    if (m_shownSnippet == snippet)
        return;
    m_shownSnippet = SharedText(std::move(snippet));
    m_snippetFeeder->setText(m_shownSnippet);
}

void ResponseInspectorPane::showHeaders() {
    auto* grid = static_cast<QGridLayout*>(m_headersContent->layout());
    clearLayout(grid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    const auto& response = m_model.latestResponse();
    if (!response)
        return;
    // Every pair in the snapshot's order, keyed by position: repeated names
    // (several Set-Cookie lines) each keep their row.
    int row = 0;
    for (const HTTPHeaderPair& header : response->headers) {
        auto* name =
            label(toQString(header.key), 11.5, QFont::Bold, Face::monospaced, studioAccent());
        name->setObjectName(QStringLiteral("headerName"));
        name->setFixedWidth(170);
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        name->setContentsMargins(0, 3, 0, 3);
        grid->addWidget(headerValue(header.value), row, 1, Qt::AlignTop);
        grid->addWidget(name, row, 0, Qt::AlignTop);
        ++row;
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(row, 1);
}

void ResponseInspectorPane::showAssertions() {
    QLayout* cards = m_assertionsContent->layout();
    clearLayout(cards);
    const auto& response = m_model.latestResponse();
    if (!response)
        return;
    for (const AssertionEvaluationResult& result : response->assertions) {
        auto* card = new tarn::TarnRoundedFill(tarn::qColor(tarn::TarnGlassTokens::surface2), 8);
        card->setObjectName(QStringLiteral("assertionResult"));
        card->setProperty("passed", result.passed);
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(10, 10, 10, 10);
        auto* symbol = new QLabel(card);
        symbol->setPixmap(result.passed
                              ? tarn::symbolPixmap("checkmark.circle.fill",
                                                   tarn::qColor(tarn::TarnGlassTokens::success), 14,
                                                   devicePixelRatioF())
                              : tarn::symbolPixmap("xmark.octagon.fill",
                                                   tarn::qColor(tarn::TarnGlassTokens::danger), 14,
                                                   devicePixelRatioF()));
        line->addWidget(symbol);
        const ResponseAssertionRule& rule = result.rule;
        auto* ruleLabel = label(toQString(std::string(label(rule.kind)) + " " + rule.targetPath +
                                          " " + rule.expectedValue),
                                12, QFont::DemiBold, Face::monospaced,
                                tarn::qColor(tarn::TarnGlassTokens::textPrimary), card);
        ruleLabel->setObjectName(QStringLiteral("assertionRule"));
        line->addWidget(ruleLabel);
        line->addStretch(1);
        auto* actual = label(text(m_model, "actual: ", "gerçek: ") + toQString(result.actualValue),
                             11, QFont::Normal, Face::monospaced,
                             tarn::qColor(tarn::TarnGlassTokens::textSecondary), card);
        actual->setObjectName(QStringLiteral("assertionActual"));
        line->addWidget(actual);
        cards->addWidget(card);
    }
    static_cast<QVBoxLayout*>(cards)->addStretch(1);
}

void ResponseInspectorPane::retranslate() {
    m_placeholderText->setText(text(m_model, placeholderEn, placeholderTr));
    m_copyBody->setText(text(m_model, "Copy", "Kopyala"));
    m_copySnippet->setText(text(m_model, "Copy", "Kopyala"));
    m_copyBody->updateGeometry();
    m_copySnippet->updateGeometry();
    m_diffMessage->setText(
        text(m_model, "Send at least 2 requests to diff responses side-by-side.",
             "Yan\u0131tlar\u0131 kar\u015F\u0131la\u015Ft\u0131rmak i\u00E7in en "
             "az 2 istek g\u00F6nderin."));
    m_filterFoundNothing->setText(
        text(m_model, "The path finds nothing in this response: the whole body is shown.",
             "Yol bu yan\u0131tta hi\u00E7bir \u015Fey bulmuyor: g\u00F6vdenin "
             "tamam\u0131 g\u00F6steriliyor."));
    showTooLargeText();
}

} // namespace quiller::workbench
