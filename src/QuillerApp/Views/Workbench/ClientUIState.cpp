#include "QuillerApp/Views/Workbench/ClientUIState.h"

#include "TarnKit/Localization/TarnText.h"

namespace quiller {
std::string_view rawValue(RequestEditorTab tab) {
    switch (tab) {
    case RequestEditorTab::headers:
        return "headers";
    case RequestEditorTab::params:
        return "params";
    case RequestEditorTab::auth:
        return "auth";
    case RequestEditorTab::body:
        return "body";
    case RequestEditorTab::assertions:
        return "assertions";
    }
    return "body";
}

std::string_view rawValue(ResponseViewerTab tab) {
    switch (tab) {
    case ResponseViewerTab::pretty:
        return "pretty";
    case ResponseViewerTab::headers:
        return "headers";
    case ResponseViewerTab::assertions:
        return "assertions";
    case ResponseViewerTab::diff:
        return "diff";
    case ResponseViewerTab::code:
        return "code";
    }
    return "pretty";
}

std::string tabTitle(RequestEditorTab tab, tarn::TarnLanguage language) {
    switch (tab) {
    case RequestEditorTab::headers:
        return tarn::tarnText("Headers", "Başlıklar", language);
    case RequestEditorTab::params:
        return tarn::tarnText("Params", "Parametreler", language);
    case RequestEditorTab::auth:
        return tarn::tarnText("Auth", "Kimlik", language);
    case RequestEditorTab::body:
        return tarn::tarnText("Body", "Gövde", language);
    case RequestEditorTab::assertions:
        return tarn::tarnText("Assertions", "Doğrulamalar", language);
    }
    return tarn::tarnText("Body", "Gövde", language);
}

std::string tabTitle(ResponseViewerTab tab, tarn::TarnLanguage language) {
    switch (tab) {
    case ResponseViewerTab::pretty:
        return tarn::tarnText("Pretty", "Biçimli", language);
    case ResponseViewerTab::headers:
        return tarn::tarnText("Headers", "Başlıklar", language);
    case ResponseViewerTab::assertions:
        return tarn::tarnText("Assertions", "Doğrulamalar", language);
    case ResponseViewerTab::diff:
        return tarn::tarnText("Diff", "Fark", language);
    case ResponseViewerTab::code:
        return tarn::tarnText("Code", "Kod", language);
    }
    return tarn::tarnText("Pretty", "Biçimli", language);
}

} // namespace quiller
