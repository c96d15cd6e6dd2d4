// The application as `quiller` starts it, for bench/body-typing-on-screen.sh:
//
//     quiller_body_typing_probe --write-fixture <MB>
//         writes the studio benchmarks' workspace and history under
//         $XDG_DATA_HOME, its first request (the one the studio opens) given
//         a pretty-printed JSON body of about <MB> megabytes, and exits
//     quiller_body_typing_probe
//         starts the application; once the studio window has painted its
//         first frame, prints
//             body-editor <x> <y> <width> <height> <lines>
//         (the request body editor's text area in screen pixels, and the
//         lines of its body) and runs until it is told to quit.
//
// Only the report is added: the application is the one main.cpp starts, with
// its allocation setting, its stores and its window.

#include "QuillerApp/App/QuillerApp.h"
#include "QuillerApp/App/QuillerApplication.h"
#include "QuillerApp/App/QuillerStudioWindow.h"
#include "StudioFixture.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QTimer>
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

void writeFixture(std::size_t megabytes) {
    quiller::QuillerWorkspacePayload workspace = quiller::bench::largeWorkspace();
    for (quiller::APIEnvironmentProfile& environment : workspace.environments)
        for (quiller::KeyValueRow& variable : environment.variables)
            variable.isSecret = false;
    quiller::APIRequestSpec& opened = workspace.collections.front().requests.front();
    opened.method = quiller::TarnHTTPMethod::post;
    opened.bodyKind = quiller::RequestBodyKind::json;
    opened.bodyText = prettyJSONOfSize(megabytes << 20);
    tarn::InMemoryKeychain keychain;
    quiller::WorkspaceStoreAdapter(std::nullopt, keychain).save(workspace);
    quiller::HistoryStoreAdapter().save(quiller::bench::fullStudioHistory());
}

// Reports the body editor once the window has painted (from the turn after
// its first paint, when the frame is on the screen).
class EditorReporter final : public QObject {
public:
    explicit EditorReporter(QWidget* window) : m_window(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !m_reported) {
            m_reported = true;
            QTimer::singleShot(0, this, [this] { report(); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void report() {
        auto* editor = m_window->findChild<QPlainTextEdit*>(QStringLiteral("bodyEditor"));
        if (editor == nullptr || !editor->isVisible()) {
            std::fprintf(stderr, "no body editor shown\n");
            std::exit(3);
        }
        const QWidget* area = editor->viewport();
        const QPoint origin = area->mapToGlobal(QPoint(0, 0));
        std::printf("body-editor %d %d %d %d %d\n", origin.x(), origin.y(), area->width(),
                    area->height(), editor->document()->blockCount());
        std::fflush(stdout);
    }

    QWidget* m_window;
    bool m_reported = false;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string_view(argv[1]) == "--write-fixture") {
        writeFixture(static_cast<std::size_t>(std::strtoul(argv[2], nullptr, 10)));
        return 0;
    }
    std::unique_ptr<EditorReporter> reporter;
    return quiller::runQuillerApplication(argc, argv, [&reporter](quiller::QuillerApp& app) {
        reporter = std::make_unique<EditorReporter>(&app.studioWindow());
        app.studioWindow().installEventFilter(reporter.get());
    });
}
