#pragma once

// The workbench's response inspector: a summary of the latest response
// (status, total time, size, phase times) and five tabs over it - the pretty
// body with a JSON path filter, the headers, the assertion results, the line
// diff against the previous response and the active request as a code
// snippet. Work follows what changed: the filtered body is set again only
// when the query or the response changes, the diff (kept by the view model
// once per pair of responses) is laid out when its tab is shown, and the
// snippet when the code tab is shown. Large bodies sit in read-only
// QPlainTextEdits, laid out a piece per event-loop turn from the UTF-8 they
// are held in; a body beyond the limits below is not laid out at all, the
// pane states its size and offers to copy it instead.
//
// Threads: the GUI thread.

#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "QuillerApp/Views/Workbench/ClientUIState.h"
#include "QuillerCore/Services/HTTPAndSSEClientService.h"

#include <QWidget>
#include <array>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace tarn {
class TarnGlassButton;
class TarnPrimaryButton;
} // namespace tarn

namespace quiller {
class PiecewiseTextFeeder;
} // namespace quiller

namespace quiller::workbench {

class ResponseSummaryView;

class ResponseInspectorPane final : public QWidget {
    Q_OBJECT
public:
    // Bodies of more bytes than this are not shown, nor a JSON path result of
    // more from such a body.
    static constexpr std::size_t largestShownBody = HTTPAndSSEClientService::largestShownBodyBytes;
    // Nor a text of more bytes than this whatever its body: a text document
    // counts its characters in an int.
    static constexpr std::size_t largestShownText = std::size_t{1} << 30;

    ResponseInspectorPane(QuillerViewModel& model, ClientUIState& ui, QWidget* parent = nullptr);

    // Whether part of the shown body still waits to be laid out.
    bool isLayingOutBody() const;

    // Follows one turn; `activeRequestChanged` says whether the active
    // request (or which request is active) changed, which the snippet shows.
    void apply(const ViewModelChanges& changes, bool activeRequestChanged);

    void selectTab(ResponseViewerTab tab);

private:
    QWidget* makePlaceholder();
    QWidget* makePrettyPage();
    QWidget* makeDiffPage();
    QWidget* makeCodePage();
    void showHeaders();
    void showAssertions();
    // Shows the page of the current tab, bringing it up to date first.
    void showPage();
    void refreshPretty();
    void refreshDiff();
    void refreshCode();
    void retranslate();
    void showTooLargeText();

    QuillerViewModel& m_model;
    ClientUIState& m_ui;

    ResponseSummaryView* m_summary = nullptr;
    std::array<tarn::TarnGlassButton*, responseViewerTabs.size()> m_tabButtons{};
    QStackedWidget* m_pages = nullptr;

    QWidget* m_placeholder = nullptr;
    QLabel* m_placeholderText = nullptr;

    QWidget* m_pretty = nullptr;
    QLineEdit* m_filter = nullptr;
    // Says that the path finds nothing, so the body below is the whole one.
    QLabel* m_filterFoundNothing = nullptr;
    tarn::TarnGlassButton* m_copyBody = nullptr;
    QStackedWidget* m_bodyStack = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QLabel* m_bodyTooLarge = nullptr;
    // The size the too-large text states; 0 while the body is shown.
    std::size_t m_tooLargeBytes = 0;
    bool m_prettyDirty = true;
    PiecewiseTextFeeder* m_bodyFeeder = nullptr;

    QWidget* m_headersPage = nullptr;
    QWidget* m_headersContent = nullptr;
    QWidget* m_assertionsPage = nullptr;
    QWidget* m_assertionsContent = nullptr;

    QWidget* m_diffPage = nullptr;
    QLabel* m_diffMessage = nullptr;
    QPlainTextEdit* m_diff = nullptr;
    PiecewiseTextFeeder* m_diffFeeder = nullptr;
    bool m_diffDirty = true;

    QWidget* m_codePage = nullptr;
    std::array<tarn::TarnGlassButton*, 4> m_languageButtons{};
    tarn::TarnPrimaryButton* m_copySnippet = nullptr;
    QPlainTextEdit* m_snippet = nullptr;
    // Why the snippet keeps a template of a secret whose value is unknown.
    QLabel* m_snippetNote = nullptr;
    PiecewiseTextFeeder* m_snippetFeeder = nullptr;
    SharedText m_shownSnippet;
    bool m_codeDirty = true;
};

} // namespace quiller::workbench
