// The application as `quiller` starts it, for bench/body-typing-on-screen.sh:
//
//     quiller_body_typing_probe --write-fixture <MB>
//         writes the studio benchmarks' workspace and history under
//         $XDG_DATA_HOME, its first request (the one the studio opens) given
//         a pretty-printed JSON body of about <MB> megabytes (a fraction
//         such as 0.001 for a small one), and exits
//     quiller_body_typing_probe --check-typed <letters>
//         exits 0 when the stored body of the opened request is the fixture's
//         with <letters> typed at its start, as the driver typed them, and
//         says otherwise (a keystroke lost on its way to the file)
//     quiller_body_typing_probe
//         starts the application; once the workspace has loaded and the
//         window shows the body in its editor, prints
//             body-editor <x> <y> <width> <height> <lines>
//         (the request body editor's text area in screen pixels, and the
//         lines of its body) and runs until it is told to quit.
//
// Only the report is added, and the caret does not blink, so that nothing but
// a keystroke changes the editor's first line: the application is otherwise
// the one main.cpp starts, with its allocation setting, its stores and its
// window.

#include "QuillerApp/App/QuillerApp.h"
#include "QuillerApp/App/QuillerApplication.h"
#include "QuillerApp/App/QuillerStudioWindow.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "StudioFixture.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTimer>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A pretty-printed JSON array of records of about `bytes` bytes, short lines
// as a formatted request body has them.
std::string prettyJSONOfSize(std::size_t bytes) {
    std::string body = "[\n";
    for (int i = 0; body.size() < bytes; ++i) {
        if (i > 0)
            body += ",\n";
        const std::string n = std::to_string(i);
        body += "  {\n    \"id\" : " + n + ",\n    \"name\" : \"item " + n +
                "\",\n    \"tags\" : [\n      \"alpha\",\n      \"beta\"\n    ],\n"
                "    \"active\" : true\n  }";
    }
    body += "\n]";
    return body;
}

void writeFixture(std::size_t bytes) {
    quiller::QuillerWorkspacePayload workspace = quiller::bench::largeWorkspace();
    for (quiller::APIEnvironmentProfile& environment : workspace.environments)
        for (quiller::KeyValueRow& variable : environment.variables)
            variable.isSecret = false;
    quiller::APIRequestSpec& opened = workspace.collections.front().requests.front();
    opened.method = quiller::TarnHTTPMethod::post;
    opened.bodyKind = quiller::RequestBodyKind::json;
    opened.bodyText = prettyJSONOfSize(bytes);
    tarn::InMemoryKeychain keychain;
    quiller::WorkspaceStoreAdapter(std::nullopt, keychain).save(workspace);
    quiller::HistoryStoreAdapter().save(quiller::bench::fullStudioHistory());
}

int checkTyped(std::string_view letters) {
    tarn::InMemoryKeychain keychain;
    const quiller::QuillerWorkspacePayload workspace =
        quiller::WorkspaceStoreAdapter(std::nullopt, keychain).load();
    const std::string& body = workspace.collections.front().requests.front().bodyText;
    if (body.starts_with(letters) && body.substr(letters.size()).starts_with("[\n"))
        return 0;
    std::fprintf(stderr, "the stored body begins \"%s\", not the %zu letters typed\n",
                 body.substr(0, letters.size() + 2).c_str(), letters.size());
    return 1;
}

// Reports the body editor once the workspace has loaded and the editor shows
// the opened request's body, from a later turn than its paint, when the frame
// is on the screen.
class EditorReporter final : public QObject {
public:
    explicit EditorReporter(quiller::QuillerApp& app) : m_app(app) {
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
        m_poll.start();
    }

private:
    void poll() {
        auto* editor =
            m_app.studioWindow().findChild<QPlainTextEdit*>(QStringLiteral("bodyEditor"));
        if (m_app.viewModel().isLoadingWorkspace() || editor == nullptr || !editor->isVisible() ||
            editor->document()->isEmpty())
            return;
        if (++m_settled < 3)
            return;
        m_poll.stop();
        const QWidget* area = editor->viewport();
        const QPoint origin = area->mapToGlobal(QPoint(0, 0));
        std::printf("body-editor %d %d %d %d %d\n", origin.x(), origin.y(), area->width(),
                    area->height(), editor->document()->blockCount());
        std::fflush(stdout);
    }

    quiller::QuillerApp& m_app;
    QTimer m_poll;
    int m_settled = 0;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string_view(argv[1]) == "--write-fixture") {
        const std::string_view size(argv[2]);
        double megabytes = 0;
        if (std::from_chars(size.data(), size.data() + size.size(), megabytes).ec != std::errc{} ||
            megabytes < 0) {
            std::fprintf(stderr, "not a size in megabytes: %s\n", argv[2]);
            return 2;
        }
        writeFixture(static_cast<std::size_t>(megabytes * double(1 << 20)));
        return 0;
    }
    if (argc > 2 && std::string_view(argv[1]) == "--check-typed")
        return checkTyped(argv[2]);
    std::unique_ptr<EditorReporter> reporter;
    return quiller::runQuillerApplication(argc, argv, [&reporter](quiller::QuillerApp& app) {
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        reporter = std::make_unique<EditorReporter>(app);
    });
}
