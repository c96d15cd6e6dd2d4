// Types into a running application as a person does and times each keystroke
// to its glyph on the screen, for bench/body-typing-on-screen.sh:
//
//     quiller_keystroke_driver <pid> <x> <y> <width> <height> [keystrokes] [gap-ms]
//
// The rectangle is a text area in screen pixels. The driver clicks into its
// first line, goes to the start of the text (Ctrl+Home), then presses and
// releases a letter key through XTest, keystrokes times (default 200), and
// after each one reads the area's top band from the X server until it
// differs from before the key: that is the moment the new glyph is on the
// screen, the application's whole work included (event, edit, model, paint,
// the frame reaching the server). It waits gap-ms (default 80, a quick
// typist's pace) after each glyph before the next key, so that whatever the
// keystroke left for later on the main thread runs within its share.
//
// The main thread's share of a keystroke is the processor time the
// application's main thread (thread id = pid) used from that key to the next
// one, read from /proc/<pid>/task/<pid>/schedstat (nanoseconds on the CPU).
//
// Prints "summary" followed by name=value fields: glyph_p50_ms, glyph_p95_ms,
// glyph_max_ms, main_p50_ms, main_p95_ms, main_max_ms, keystrokes, timeouts.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How tall a band of the area is watched: the first line with its padding.
constexpr int kBandHeight = 28;
constexpr auto kGlyphTimeout = std::chrono::seconds(5);

struct ImageDeleter {
    void operator()(XImage* image) const {
        if (image != nullptr)
            XDestroyImage(image);
    }
};
using Image = std::unique_ptr<XImage, ImageDeleter>;

struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

Image grab(Display* display, const Area& band) {
    return Image(XGetImage(display, DefaultRootWindow(display), band.x, band.y,
                           static_cast<unsigned>(band.width), static_cast<unsigned>(band.height),
                           AllPlanes, ZPixmap));
}

bool samePixels(const XImage* a, const XImage* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    const auto bytes =
        static_cast<std::size_t>(a->bytes_per_line) * static_cast<std::size_t>(a->height);
    return a->bytes_per_line == b->bytes_per_line && a->height == b->height &&
           std::memcmp(a->data, b->data, bytes) == 0;
}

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

// Waits until the band has not changed for `quiet`.
void waitForStillness(Display* display, const Area& band, std::chrono::milliseconds quiet) {
    Image last = grab(display, band);
    auto stillSince = Clock::now();
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() - stillSince < quiet && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Image now = grab(display, band);
        if (!samePixels(now.get(), last.get())) {
            last = std::move(now);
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
    const Area band{area.x, area.y, area.width, std::min(area.height, kBandHeight)};

    // Into the first line, then to the very start of the text.
    XTestFakeMotionEvent(display, -1, area.x + 40, area.y + 10, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    tap(display, XKeysymToKeycode(display, XK_Home));
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XFlush(display);
    waitForStillness(display, band, std::chrono::milliseconds(400));

    const KeyCode letters[] = {XKeysymToKeycode(display, XK_x), XKeysymToKeycode(display, XK_q)};
    // A few keystrokes first, not counted: the first edit's one-time work
    // (the editor's undo stack, the document's buffer growing) is not typing.
    constexpr int kWarmUp = 5;
    std::vector<double> glyph;
    std::vector<double> mainThread;
    int timeouts = 0;
    long long runBefore = runNanoseconds(schedstat);
    for (int i = 0; i < kWarmUp + keystrokes; ++i) {
        const Image before = grab(display, band);
        const auto start = Clock::now();
        tap(display, letters[i % 2]);
        bool shown = false;
        while (Clock::now() - start < kGlyphTimeout) {
            const Image now = grab(display, band);
            if (!samePixels(now.get(), before.get())) {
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
    XCloseDisplay(display);

    std::printf("summary glyph_p50_ms=%.2f glyph_p95_ms=%.2f glyph_max_ms=%.2f "
                "main_p50_ms=%.2f main_p95_ms=%.2f main_max_ms=%.2f keystrokes=%d timeouts=%d\n",
                percentile(glyph, 0.5), percentile(glyph, 0.95), percentile(glyph, 1.0),
                percentile(mainThread, 0.5), percentile(mainThread, 0.95),
                percentile(mainThread, 1.0), keystrokes, timeouts);
    return timeouts == 0 ? 0 : 1;
}
