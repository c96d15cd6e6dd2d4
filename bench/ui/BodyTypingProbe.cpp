// The application as `quiller` starts it, for bench/body-typing-on-screen.sh:
//
//     quiller_body_typing_probe --write-fixture <MB> [one-line|many-lines]
//         writes the studio benchmarks' workspace and history under
//         $XDG_DATA_HOME, its first request (the one the studio opens) given
//         a JSON body of about <MB> MiB (a fraction such as 0.001 for a
//         small one): minified on one line, or pretty-printed on many short
//         lines (the default), and exits
//     quiller_body_typing_probe --check-typed <letters>
//         exits 0 when the stored body of the opened request is the fixture's
//         with <letters> typed at its start, as the driver typed them, and
//         says otherwise (a keystroke lost on its way to the file)
//     quiller_body_typing_probe --wait-typed <letters> <seconds>
//         reads the stored workspace over and over until the opened
//         request's body begins with <letters>, and prints
//             saved-by <ms>
//         the wall-clock time (milliseconds since the epoch) at which the
//         read that found them began: the file held them by then. Exits 1
//         when they are not there within <seconds>.
//     quiller_body_typing_probe [--paste <MB> one-line|many-lines]
//         starts the application; once the workspace has loaded and the
//         window shows the body in its editor, prints
//             body-editor <x> <y> <width> <height> <lines>
//         (the request body editor's text area in screen pixels, and the
//         blocks of its document) and runs until it is told to quit. With
//         --paste, it first puts a JSON text of that size and shape on its
//         own clipboard, and prints for each press of a mouse button
//             click <ms>
//         how long after the X server stamped it the application took it
//         (both clocks are the monotonic one), and once the body holds the
//         pasted text after a Ctrl+V
//             pasted <ms>
//         how long after the X server stamped the key that was, and before
//         it, when the body first held a part of it
//             first-pasted <ms>
//
// Only the reports are added: the application is otherwise the one main.cpp
// starts, with its allocation setting, its stores, its window and its
// blinking caret.

#include "QuillerApp/App/QuillerApp.h"
#include "QuillerApp/App/QuillerApplication.h"
#include "QuillerApp/App/QuillerStudioWindow.h"
#include "QuillerApp/ViewModels/QuillerViewModel.h"
#include "QuillerApp/Views/Shared/PiecedTextEdit.h"
#include "StudioFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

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

// Minified JSON of about `bytes` bytes on one line, as a minified request
// body comes.
std::string oneLineJSONOfSize(std::size_t bytes) {
    std::string body = "[";
    for (int i = 0; body.size() < bytes; ++i) {
        const std::string n = std::to_string(i);
        body += "{\"id\":" + n + ",\"name\":\"item " + n +
                "\",\"tags\":[\"alpha\",\"beta\"],\"active\":true},";
    }
    body += "0]";
    return body;
}

std::string jsonOfSize(std::size_t bytes, std::string_view shape) {
    return shape == "one-line" ? oneLineJSONOfSize(bytes) : prettyJSONOfSize(bytes);
}

std::optional<std::size_t> bytesOf(std::string_view megabytes) {
    double value = 0;
    if (std::from_chars(megabytes.data(), megabytes.data() + megabytes.size(), value).ec !=
            std::errc{} ||
        value < 0) {
        std::fprintf(stderr, "not a size in megabytes: %.*s\n", static_cast<int>(megabytes.size()),
                     megabytes.data());
        return std::nullopt;
    }
    return static_cast<std::size_t>(value * double(1 << 20));
}

long long epochMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void writeFixture(std::size_t bytes, std::string_view shape) {
    quiller::QuillerWorkspacePayload workspace = quiller::bench::largeWorkspace();
    for (quiller::APIEnvironmentProfile& environment : workspace.environments)
        for (quiller::KeyValueRow& variable : environment.variables)
            variable.isSecret = false;
    quiller::APIRequestSpec& opened = workspace.collections.front().requests.front();
    opened.method = quiller::TarnHTTPMethod::post;
    opened.bodyKind = quiller::RequestBodyKind::json;
    opened.bodyText = jsonOfSize(bytes, shape);
    tarn::InMemoryKeychain keychain;
    quiller::WorkspaceStoreAdapter(std::nullopt, keychain).save(workspace);
    quiller::HistoryStoreAdapter().save(quiller::bench::fullStudioHistory());
}

int checkTyped(std::string_view letters) {
    tarn::InMemoryKeychain keychain;
    const quiller::QuillerWorkspacePayload workspace =
        quiller::WorkspaceStoreAdapter(std::nullopt, keychain).load();
    const std::string& body = workspace.collections.front().requests.front().bodyText;
    if (body.starts_with(letters) && body.substr(letters.size()).starts_with("["))
        return 0;
    std::fprintf(stderr, "the stored body begins \"%s\", not the %zu letters typed\n",
                 body.substr(0, letters.size() + 2).c_str(), letters.size());
    return 1;
}

int waitTyped(std::string_view letters, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    tarn::InMemoryKeychain keychain;
    while (std::chrono::steady_clock::now() < deadline) {
        const long long began = epochMilliseconds();
        const quiller::QuillerWorkspacePayload workspace =
            quiller::WorkspaceStoreAdapter(std::nullopt, keychain).load();
        if (!workspace.collections.empty() && !workspace.collections.front().requests.empty() &&
            workspace.collections.front().requests.front().bodyText.starts_with(letters)) {
            std::printf("saved-by %lld\n", began);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::fprintf(stderr, "the typed letters were not saved within %.0f s\n", seconds);
    return 1;
}

// Milliseconds from the X server's stamp of an input event to now; the X
// server on Linux stamps with the monotonic clock, as steady_clock reads.
long long lateness(const QInputEvent* event) {
    const auto now =
        static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
    return static_cast<long long>(static_cast<std::uint32_t>(now - event->timestamp()));
}

// Reports how late each mouse press is taken, and when the body holds a
// pasted text whole.
class PasteReporter final : public QObject {
public:
    PasteReporter(quiller::QuillerApp& app, std::size_t pastedBytes)
        : m_app(app), m_pasted(pastedBytes) {
        m_poll.setInterval(2);
        connect(&m_poll, &QTimer::timeout, this, [this] { poll(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once per press: the window takes it before the widget does.
        if (!watched->isWindowType())
            return false;
        if (event->type() == QEvent::MouseButtonPress) {
            std::printf("click %lld\n", lateness(static_cast<QMouseEvent*>(event)));
            std::fflush(stdout);
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_V && key->modifiers() == Qt::ControlModifier) {
                m_pressed =
                    std::chrono::steady_clock::now() - std::chrono::milliseconds(lateness(key));
                m_base = openedBodyBytes();
                m_expected = m_pasted + m_base;
                m_firstShown = false;
                m_poll.start();
            }
        }
        return false;
    }

private:
    // Read in place: a copy of a body of megabytes every poll would be
    // measured with the paste.
    std::size_t openedBodyBytes() const {
        const auto indices = m_app.viewModel().activeRequestIndices();
        if (!indices)
            return 0;
        return m_app.viewModel().collections()[indices->col].requests[indices->req].bodyText.size();
    }

    double sincePress() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                         m_pressed)
            .count();
    }

    void poll() {
        const std::size_t bytes = openedBodyBytes();
        if (!m_firstShown && bytes > m_base) {
            m_firstShown = true;
            std::printf("first-pasted %.1f\n", sincePress());
        }
        if (bytes < m_expected)
            return;
        m_poll.stop();
        std::printf("pasted %.1f\n", std::chrono::duration<double, std::milli>(
                                         std::chrono::steady_clock::now() - m_pressed)
                                         .count());
        std::fflush(stdout);
    }

    quiller::QuillerApp& m_app;
    std::size_t m_pasted;
    std::size_t m_expected = 0;
    std::size_t m_base = 0;
    bool m_firstShown = false;
    std::chrono::steady_clock::time_point m_pressed{};
    QTimer m_poll;
};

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
            m_app.studioWindow().findChild<quiller::PiecedTextEdit*>(QStringLiteral("bodyEditor"));
        // A large body goes into the editor over several turns: shown once
        // it is in whole.
        if (m_app.viewModel().isLoadingWorkspace() || editor == nullptr || !editor->isVisible() ||
            editor->document()->isEmpty() || editor->isPasting())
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
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (argc > 2 && command == "--write-fixture") {
        const auto bytes = bytesOf(argv[2]);
        if (!bytes)
            return 2;
        writeFixture(*bytes, argc > 3 ? argv[3] : "many-lines");
        return 0;
    }
    if (argc > 2 && command == "--check-typed")
        return checkTyped(argv[2]);
    if (argc > 3 && command == "--wait-typed")
        return waitTyped(argv[2], std::atof(argv[3]));
    std::string pasted;
    if (argc > 3 && command == "--paste") {
        const auto bytes = bytesOf(argv[2]);
        if (!bytes)
            return 2;
        pasted = jsonOfSize(*bytes, argv[3]);
        // The application's own arguments follow.
        argv[2] = argv[0];
        argc -= 2;
        argv += 2;
    }
    std::unique_ptr<EditorReporter> reporter;
    std::unique_ptr<PasteReporter> paste;
    return quiller::runQuillerApplication(argc, argv, [&](quiller::QuillerApp& app) {
        reporter = std::make_unique<EditorReporter>(app);
        if (!pasted.empty()) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(pasted));
            paste = std::make_unique<PasteReporter>(app, pasted.size());
            qApp->installEventFilter(paste.get());
        }
    });
}
