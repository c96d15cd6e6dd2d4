// Types into a running application as a person does and times each keystroke
// to its glyph on the screen, for bench/body-typing-on-screen.sh:
//
//     quiller_keystroke_driver <pid> <x> <y> <width> <height> [keystrokes] [gap-ms]
//     quiller_keystroke_driver --idle <pid> <x> <y> <width> <height> <seconds>
//     quiller_keystroke_driver --paste <pid> <x> <y> <width> <height>
//
// The rectangle is a text area in screen pixels, whose caret blinks as shipped:
// a change of the area counts as a glyph only where it spans more columns than
// a caret does. The driver clicks into its first line, waits until the window
// has the keyboard focus (a window manager gives it a moment after the click),
// goes to the start of the text (Ctrl+Home), then presses and releases a letter
// key through XTest, alternately x and q, five times unmeasured and then
// keystrokes times (default 200), and after each one reads the whole area from
// the X server (through shared memory, so that a look costs the server one
// copy) until it differs from before the key: that is the moment the new glyph
// is on the screen, the application's whole work included (event, edit, model,
// paint, the frame reaching the server). The whole area, not the first line:
// once the typed letters fill the first line, a glyph lands on a later one. It
// waits gap-ms (default 80, a quick typist's pace) after each glyph before the
// next key, so that whatever the keystroke left for later on the main thread
// runs within its share.
//
// The main thread's share of a keystroke is the processor time the
// application's main thread (thread id = pid) used from that key to the next
// one, read from /proc/<pid>/task/<pid>/schedstat (nanoseconds on the CPU).
//
// Prints "summary" followed by name=value fields: glyph_p50_ms, glyph_p95_ms,
// glyph_max_ms, main_p50_ms, main_p95_ms, main_max_ms, keystrokes, timeouts;
// then "typed <letters>", every letter it pressed in order, which the text
// must begin with once the application has saved it, and "last-key <ms>",
// the wall-clock time of the last key press in milliseconds since the epoch.
//
// --idle clicks into the area, so that its caret blinks, waits a second and
// prints "idle main_percent=<p> process_percent=<p>": the share of one
// processor the main thread and the whole application used over <seconds>.
//
// --paste clicks into the area, goes to the end of the text (Ctrl+End),
// presses Ctrl+V and then clicks into the area every 40 ms for two seconds,
// alternately at two places far enough apart not to make a double click;
// the application itself reports how late it took each click.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kGlyphTimeout = std::chrono::seconds(5);

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The area's pixels as the X server holds them, read into a shared-memory
// image.
class AreaReader {
public:
    AreaReader(Display* display, const Area& area) : m_display(display), m_area(area) {
        const int screen = DefaultScreen(display);
        m_image = XShmCreateImage(display, DefaultVisual(display, screen),
                                  static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap,
                                  nullptr, &m_segment, static_cast<unsigned>(area.width),
                                  static_cast<unsigned>(area.height));
        if (m_image == nullptr)
            return;
        m_bytes = static_cast<std::size_t>(m_image->bytes_per_line) *
                  static_cast<std::size_t>(m_image->height);
        m_segment.shmid = ::shmget(IPC_PRIVATE, m_bytes, IPC_CREAT | 0600);
        if (m_segment.shmid < 0)
            return;
        m_segment.shmaddr = m_image->data =
            static_cast<char*>(::shmat(m_segment.shmid, nullptr, 0));
        m_segment.readOnly = False;
        m_attached = XShmAttach(display, &m_segment) != 0;
        XSync(display, False);
        // Gone as soon as both sides let go of it, even if this process dies.
        ::shmctl(m_segment.shmid, IPC_RMID, nullptr);
    }
    ~AreaReader() {
        if (m_attached)
            XShmDetach(m_display, &m_segment);
        if (m_image != nullptr) {
            if (m_segment.shmaddr != nullptr)
                ::shmdt(m_segment.shmaddr);
            m_image->data = nullptr;
            XDestroyImage(m_image);
        }
    }
    AreaReader(const AreaReader&) = delete;
    AreaReader& operator=(const AreaReader&) = delete;

    bool usable() const { return m_attached; }

    // The pixels now; valid until the next read.
    std::string_view read() {
        XShmGetImage(m_display, DefaultRootWindow(m_display), m_image, m_area.x, m_area.y,
                     AllPlanes);
        return {m_image->data, m_bytes};
    }

private:
    Display* m_display;
    Area m_area;
    XShmSegmentInfo m_segment{};
    XImage* m_image = nullptr;
    std::size_t m_bytes = 0;
    bool m_attached = false;
};

// Nanoseconds the thread has run on a processor so far.
long long runNanoseconds(const std::string& schedstat) {
    std::ifstream file(schedstat);
    long long ns = -1;
    file >> ns;
    return ns;
}

void tap(Display* display, KeyCode key) {
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XFlush(display);
}

// The columns a caret takes: a change narrower than this is the caret
// blinking, not a glyph.
constexpr int kCaretColumns = 3;

// Whether `now` differs from `before` over more columns than a caret.
bool glyphChanged(std::string_view before, std::string_view now, int width, int height) {
    if (before == now)
        return false;
    const std::size_t stride = before.size() / static_cast<std::size_t>(height);
    std::vector<bool> changed(static_cast<std::size_t>(width), false);
    int columns = 0;
    for (int row = 0; row < height; ++row) {
        const std::size_t offset = static_cast<std::size_t>(row) * stride;
        if (before.substr(offset, stride) == now.substr(offset, stride))
            continue;
        for (int column = 0; column < width; ++column) {
            const std::size_t at = offset + static_cast<std::size_t>(column) * 4;
            if (!changed[static_cast<std::size_t>(column)] &&
                before.substr(at, 4) != now.substr(at, 4)) {
                changed[static_cast<std::size_t>(column)] = true;
                if (++columns > kCaretColumns)
                    return true;
            }
        }
    }
    return false;
}

long long epochMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Processor time of the whole process so far, in nanoseconds: the sum over
// its threads.
long long processNanoseconds(const std::string& pid) {
    long long total = 0;
    const std::string tasks = "/proc/" + pid + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        const long long ns = runNanoseconds(task.path().string() + "/schedstat");
        if (ns > 0)
            total += ns;
    }
    return total;
}

void clickAt(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

void chord(Display* display, KeySym modifier, KeySym key) {
    const KeyCode held = XKeysymToKeycode(display, modifier);
    XTestFakeKeyEvent(display, held, True, CurrentTime);
    tap(display, XKeysymToKeycode(display, key));
    XTestFakeKeyEvent(display, held, False, CurrentTime);
    XFlush(display);
}

// Whether keys typed now go to the top-level window under the pointer: the
// input focus is on it or inside it (a window manager's frame holds the
// application's window), or follows the pointer.
bool keysGoToWindowUnderPointer(Display* display) {
    const Window root = DefaultRootWindow(display);
    Window top = None;
    int rootX = 0;
    int rootY = 0;
    unsigned mask = 0;
    Window ignored = None;
    int childX = 0;
    int childY = 0;
    XQueryPointer(display, root, &ignored, &top, &rootX, &rootY, &childX, &childY, &mask);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    if (focus == PointerRoot)
        return true;
    if (focus == None || top == None)
        return false;
    for (Window at = focus; at != None && at != root;) {
        if (at == top)
            return true;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, at, &ignored, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree(children);
        at = parent;
    }
    return false;
}

// Waits until the area has not changed for `quiet`.
void waitForStillness(AreaReader& reader, std::chrono::milliseconds quiet) {
    std::string last(reader.read());
    auto stillSince = Clock::now();
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() - stillSince < quiet && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::string_view now = reader.read();
        if (now != last) {
            last = now;
            stillSince = Clock::now();
        }
    }
}

// Clicks into the area's first line and waits until the keyboard's input goes
// to its window: a window manager hands the focus over a moment after the
// click, and keys sent before then land elsewhere (a Ctrl+Home lost so, the
// letters would go where the click put the caret). Then until the area is
// still: the toolkit takes the window's activation a moment after the focus
// arrives, and a key it gets before then (the Ctrl+Home again) goes astray.
// False when the focus never came within five seconds.
bool clickIntoArea(Display* display, const Area& area, AreaReader& reader) {
    clickAt(display, area.x + 40, area.y + 10);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!keysGoToWindowUnderPointer(display)) {
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "the application's window never took the keyboard focus\n");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    waitForStillness(reader, std::chrono::milliseconds(400));
    return true;
}

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 && argv[1][0] == '-' ? argv[1] : "";
    if (!mode.empty()) {
        --argc;
        ++argv;
    }
    if (argc < 6 || (mode == "--idle" && argc < 7)) {
        std::fprintf(stderr,
                     "usage: %s [--idle|--paste] pid x y width height [keystrokes|seconds] "
                     "[gap-ms]\n",
                     argv[0]);
        return 2;
    }
    const std::string pid = argv[1];
    const Area area{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
    const int keystrokes = argc > 6 ? std::atoi(argv[6]) : 200;
    const auto gap = std::chrono::milliseconds(argc > 7 ? std::atoi(argv[7]) : 80);
    const std::string schedstat = "/proc/" + pid + "/task/" + pid + "/schedstat";

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        std::fprintf(stderr, "the X server has no XTest\n");
        return 2;
    }
    std::optional<AreaReader> readerHolder(std::in_place, display, area);
    AreaReader& reader = *readerHolder;
    if (!reader.usable()) {
        std::fprintf(stderr, "the X server shares no memory with this process (MIT-SHM)\n");
        return 2;
    }

    if (mode == "--idle") {
        if (!clickIntoArea(display, area, reader))
            return 2;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double seconds = std::atof(argv[6]);
        const long long mainBefore = runNanoseconds(schedstat);
        const long long allBefore = processNanoseconds(pid);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(static_cast<long long>(seconds * 1000)));
        const long long mainAfter = runNanoseconds(schedstat);
        const long long allAfter = processNanoseconds(pid);
        std::printf("idle main_percent=%.2f process_percent=%.2f\n",
                    double(mainAfter - mainBefore) / (seconds * 1e7),
                    double(allAfter - allBefore) / (seconds * 1e7));
        readerHolder.reset();
        XCloseDisplay(display);
        return 0;
    }
    if (mode == "--paste") {
        if (!clickIntoArea(display, area, reader))
            return 2;
        chord(display, XK_Control_L, XK_End);
        waitForStillness(reader, std::chrono::milliseconds(400));
        chord(display, XK_Control_L, XK_v);
        const auto start = Clock::now();
        for (int i = 0; Clock::now() - start < std::chrono::seconds(2); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            clickAt(display, area.x + 40 + (i % 2) * 200, area.y + 10 + (i % 2) * 60);
        }
        XSync(display, False);
        readerHolder.reset();
        XCloseDisplay(display);
        return 0;
    }

    // Into the first line, then, once the keys go there, to the very start of
    // the text.
    if (!clickIntoArea(display, area, reader))
        return 2;
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    tap(display, XKeysymToKeycode(display, XK_Home));
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
    waitForStillness(reader, std::chrono::milliseconds(400));

    const KeyCode letters[] = {XKeysymToKeycode(display, XK_x), XKeysymToKeycode(display, XK_q)};
    std::string typed;
    // A few keystrokes first, not counted: the first edit's one-time work
    // (the editor's undo stack, the document's buffer growing) is not typing.
    constexpr int kWarmUp = 5;
    std::vector<double> glyph;
    std::vector<double> mainThread;
    int timeouts = 0;
    long long runBefore = runNanoseconds(schedstat);
    long long lastKey = 0;
    for (int i = 0; i < kWarmUp + keystrokes; ++i) {
        const std::string before(reader.read());
        const auto start = Clock::now();
        lastKey = epochMilliseconds();
        tap(display, letters[i % 2]);
        typed += i % 2 == 0 ? 'x' : 'q';
        bool shown = false;
        while (Clock::now() - start < kGlyphTimeout) {
            if (glyphChanged(before, reader.read(), area.width, area.height)) {
                shown = true;
                break;
            }
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::this_thread::sleep_for(gap);
        const long long runAfter = runNanoseconds(schedstat);
        if (i >= kWarmUp) {
            if (shown)
                glyph.push_back(ms);
            else
                ++timeouts;
            if (runBefore >= 0 && runAfter >= 0)
                mainThread.push_back(double(runAfter - runBefore) / 1e6);
        }
        runBefore = runAfter;
    }
    readerHolder.reset();
    XCloseDisplay(display);

    std::printf("summary glyph_p50_ms=%.2f glyph_p95_ms=%.2f glyph_max_ms=%.2f "
                "main_p50_ms=%.2f main_p95_ms=%.2f main_max_ms=%.2f keystrokes=%d timeouts=%d\n",
                percentile(glyph, 0.5), percentile(glyph, 0.95), percentile(glyph, 1.0),
                percentile(mainThread, 0.5), percentile(mainThread, 0.95),
                percentile(mainThread, 1.0), keystrokes, timeouts);
    std::printf("typed %s\n", typed.c_str());
    std::printf("last-key %lld\n", lastKey);
    return timeouts == 0 ? 0 : 1;
}
