#pragma once

// The workbench's request editor: headers, query parameters, authentication,
// body (with the GraphQL variables and the introspection action) and
// assertions of the active request. Every edit goes straight into the
// request active at that moment and saves; the shown tab and the drafts of
// new rows live in the workbench's ClientUIState.
//
// Threads: the GUI thread.

#include "QuillerApp/Views/Shared/ViewModelBridge.h"
#include "QuillerApp/Views/Workbench/ClientUIState.h"
#include "TarnKit/Base/UUID.h"

#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace tarn {
class TarnGlassButton;
class TarnPrimaryButton;
} // namespace tarn

namespace quiller {
class BusyButton;
class PiecedTextEdit;
} // namespace quiller

namespace quiller::workbench {

class DeletableRowList;
class KeyValueRowEditor;
class RequestTextBinding;

class RequestEditorPane final : public QWidget {
    Q_OBJECT
public:
    RequestEditorPane(QuillerViewModel& model, ClientUIState& ui, QWidget* parent = nullptr);
    ~RequestEditorPane() override;

    void showRequest(const APIRequestSpec& request);
    void apply(const ViewModelChanges& changes);

    void selectTab(RequestEditorTab tab);

private:
    QWidget* makeAuthPage();
    QWidget* makeBodyPage();
    QWidget* makeAssertionsPage();
    void showBodyKind(RequestBodyKind kind);
    void showAuthKind(RequestAuthKind kind);
    void showAssertionDraft();
    void showIntrospection();
    void retranslate();
    void addAssertion();

    QuillerViewModel& m_model;
    ClientUIState& m_ui;
    std::array<tarn::TarnGlassButton*, requestEditorTabs.size()> m_tabButtons{};
    QStackedWidget* m_pages = nullptr;

    KeyValueRowEditor* m_headers = nullptr;
    KeyValueRowEditor* m_params = nullptr;

    QComboBox* m_authKind = nullptr;
    QLineEdit* m_bearerToken = nullptr;
    QLineEdit* m_basicUsername = nullptr;
    QLineEdit* m_basicPassword = nullptr;
    QLineEdit* m_apiKeyHeaderName = nullptr;
    QLineEdit* m_apiKeyValue = nullptr;
    // The request whose fields are shown.
    std::optional<tarn::UUID> m_shownRequest;

    std::array<tarn::TarnGlassButton*, 5> m_bodyKindButtons{};
    QWidget* m_noBody = nullptr;
    QLabel* m_noBodyMessage = nullptr;
    PiecedTextEdit* m_body = nullptr;
    QWidget* m_graphQL = nullptr;
    tarn::TarnGlassButton* m_introspect = nullptr;
    std::unique_ptr<BusyButton> m_introspecting;
    PiecedTextEdit* m_variables = nullptr;
    std::unique_ptr<RequestTextBinding> m_bodyText;
    std::unique_ptr<RequestTextBinding> m_variablesText;
    RequestBodyKind m_bodyKind = RequestBodyKind::none;

    QComboBox* m_assertKind = nullptr;
    QLineEdit* m_assertPath = nullptr;
    QLineEdit* m_assertExpected = nullptr;
    DeletableRowList* m_assertions = nullptr;
};

} // namespace quiller::workbench
