// Types into a running application as a person does and times each keystroke
// to its glyph on the screen, for bench/body-typing-on-screen.sh:
//
//     quiller_keystroke_driver <pid> <x> <y> <width> <height> [keystrokes] [gap-ms]
//
// The rectangle is a text area in screen pixels, whose caret does not blink.
// The driver clicks into its first line, goes to the start of the text
// (Ctrl+Home), then presses and releases a letter key through XTest,
// alternately x and q, five times unmeasured and then keystrokes times
// (default 200), and after each one reads the whole area from the X server
// (through shared memory, so that a look costs the server one copy) until it
// differs from before the key: that is the moment the new glyph is
// on the screen, the application's whole work included (event, edit, model,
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
// must begin with once the application has saved it.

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

double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * double(values.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s pid x y width height [keystrokes] [gap-ms]\n", argv[0]);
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

    // Into the first line, then to the very start of the text.
    XTestFakeMotionEvent(display, -1, area.x + 40, area.y + 10, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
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
    for (int i = 0; i < kWarmUp + keystrokes; ++i) {
        const std::string before(reader.read());
        const auto start = Clock::now();
        tap(display, letters[i % 2]);
        typed += i % 2 == 0 ? 'x' : 'q';
        bool shown = false;
        while (Clock::now() - start < kGlyphTimeout) {
            if (reader.read() != before) {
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
    return timeouts == 0 ? 0 : 1;
}
