// The application as main.cpp starts it, for tests that need a run to edit:
// once started, it sets the first request's URL to $QUILLER_PROBE_URL (when
// set), as typing it into the request editor would.

#include "QuillerApp/App/QuillerApp.h"
#include "QuillerApp/App/QuillerApplication.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"

#include <cstdlib>
#include <string>

namespace {

void editFirstRequest(quiller::QuillerViewModel& model) {
    const char* url = std::getenv("QUILLER_PROBE_URL");
    if (url == nullptr || model.collections().empty() ||
        model.collections().front().requests.empty())
        return;
    const tarn::UUID id = model.collections().front().requests.front().id;
    model.updateRequest(id, [&](quiller::APIRequestSpec& request) { request.url = url; });
    model.persist();
}

} // namespace

int main(int argc, char** argv) {
    return quiller::runQuillerApplication(argc, argv, [](quiller::QuillerApp& app) {
        quiller::QuillerViewModel& model = app.viewModel();
        if (!model.isLoadingWorkspace()) {
            editFirstRequest(model);
            return;
        }
        // As a user would: once the workspace has landed.
        (void)model.addObserver([&model](const quiller::ViewModelChange& change) {
            if (change.field == quiller::QuillerViewModelField::isLoadingWorkspace &&
                !model.isLoadingWorkspace())
                editFirstRequest(model);
        });
    });
}
