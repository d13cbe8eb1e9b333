// The host's side of the editor tests: its own X connection (as a host has), a
// top-level window to embed into, the errors that reach the host's error handler,
// XTest input and pixel readback. The tests need a real X server (scripts/test.sh
// starts Xvfb); without one they fail with a message saying so.
#pragma once

#include <gtest/gtest.h>

// Before Xlib, whose macros (None, Bool) would clash with them.
#include "host/host.h"
#include <clap/ext/gui.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

namespace oeqtest {

// Errors that reached the handler the "host" installed.
struct SeenError {
    Display* dpy;
    int code;
    int request;
};
inline std::vector<SeenError>& hostErrors() {
    static std::vector<SeenError> e;
    return e;
}
inline int hostHandler(Display* d, XErrorEvent* e) {
    hostErrors().push_back({d, e->error_code, e->request_code});
    return 0;
}

// Opens the host's connection; ADD_FAILURE with the reason when there is no server. A
// busy server can refuse a connection now and then (tests run in parallel against one
// Xvfb), so a refusal is tried again a few times before it counts.
inline Display* openHostDisplay() {
    const char* name = std::getenv("DISPLAY");
    Display* d = XOpenDisplay(nullptr);
    for (int tries = 0; !d && name && tries < 10; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        d = XOpenDisplay(nullptr);
    }
    if (!d)
        ADD_FAILURE() << "no X server at DISPLAY=" << (name ? name : "(unset)")
                      << ": the editor tests need one; run them through scripts/test.sh, "
                         "which starts Xvfb (or scripts/with-xvfb.sh ctest)";
    return d;
}

// A mapped top-level window at the screen's top left, outside any window manager's
// reach, so window and screen coordinates of the embedded editor coincide. It has a
// black background, or, with `background` false, none of its own (as a host's socket
// window may have): then the server clears nothing in it, and whatever nobody paints
// keeps the pixels it had.
inline Window hostWindow(Display* d, int w, int h, bool background = true) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d, DefaultScreen(d));
    const unsigned long mask = CWOverrideRedirect | (background ? CWBackPixel : CWBackPixmap);
    Window win = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), 0,
                               CopyFromParent, InputOutput, CopyFromParent, mask, &a);
    XMapRaised(d, win);
    XSync(d, False);
    return win;
}

// A mapped top-level window at (x, y) with the screen's 32-bit TrueColor visual (an
// ARGB window, as compositing hosts make), filled with `rgb`; 0 when the screen has
// no such visual.
inline Window argbWindow(Display* d, int x, int y, int w, int h, unsigned long rgb) {
    XVisualInfo vi;
    if (!XMatchVisualInfo(d, DefaultScreen(d), 32, TrueColor, &vi)) return 0;
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.colormap = XCreateColormap(d, DefaultRootWindow(d), vi.visual, AllocNone);
    a.border_pixel = 0;
    a.background_pixel = 0xFF000000ul | rgb;
    Window win =
        XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0, 32, InputOutput,
                      vi.visual, CWOverrideRedirect | CWColormap | CWBorderPixel | CWBackPixel, &a);
    XMapRaised(d, win);
    XSync(d, False);
    return win;
}

// Every pixel of a window's w x h top left as 0xRRGGBB.
inline std::vector<uint32_t> grab(Display* d, Window win, int w, int h) {
    std::vector<uint32_t> px;
    XImage* im = XGetImage(d, win, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!im) return px;
    px.reserve(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(uint32_t(XGetPixel(im, x, y) & 0xFFFFFF));
    XDestroyImage(im);
    return px;
}

// How many pixels of two pictures of the same size (0xRRGGBB, as grab gives them) differ
// by more than `tolerance` in any of their colours.
inline size_t pixelsApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                          int tolerance) {
    size_t differ = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        for (int sh = 0; sh < 24; sh += 8)
            if (std::abs(int((a[k] >> sh) & 255) - int((b[k] >> sh) & 255)) > tolerance) {
                ++differ;
                break;
            }
    return differ;
}

// How many pixels of the rectangle x, y, w, h of a window are not 0xRRGGBB `rgb`.
inline int pixelsNot(Display* d, Window win, int x, int y, int w, int h, unsigned long rgb) {
    XImage* im = XGetImage(d, win, x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!im) return w * h;
    int n = 0;
    for (int yy = 0; yy < h; ++yy)
        for (int xx = 0; xx < w; ++xx) n += (XGetPixel(im, xx, yy) & 0xFFFFFF) != rgb;
    XDestroyImage(im);
    return n;
}

// The children of a window.
inline std::vector<Window> children(Display* d, Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) out.assign(kids, kids + n);
    if (kids) XFree(kids);
    return out;
}

// One pixel as 0xRRGGBB (a 24-bit TrueColor visual).
inline unsigned long pixelAt(Display* d, Window w, int x, int y) {
    XImage* im = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!im) return ~0ul;
    unsigned long p = XGetPixel(im, 0, 0) & 0xFFFFFF;
    XDestroyImage(im);
    return p;
}

// Pointer and buttons through XTest, at screen coordinates.
inline void moveTo(Display* d, double x, double y) {
    XTestFakeMotionEvent(d, DefaultScreen(d), int(std::lround(x)), int(std::lround(y)), 0);
    XSync(d, False);
}
inline void button(Display* d, unsigned b, bool press) {
    XTestFakeButtonEvent(d, b, press ? True : False, 0);
    XSync(d, False);
}
// A key (a keysym such as XK_Shift_L) pressed or released through XTest.
inline void key(Display* d, KeySym k, bool press) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, k), press ? True : False, 0);
    XSync(d, False);
}
inline void click(Display* d, double x, double y, unsigned b = 1) {
    moveTo(d, x, y);
    button(d, b, true);
    button(d, b, false);
}

// Runs the host's timers (tick) until done() holds (the server may deliver the events
// of an XTest request a moment after it answered); false after 30 seconds, a bound
// that holds on a busy machine, where the server and this program share the cores
// with other work.
inline bool tickUntil(const std::function<void()>& tick, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        tick();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}
inline bool tickUntil(oeqhost::Instance& in, const std::function<bool()>& done) {
    return tickUntil([&] { in.tickTimers(); }, done);
}

inline const clap_plugin_gui* guiOf(const oeqhost::Instance& in) {
    return in.ext<clap_plugin_gui>(CLAP_EXT_GUI);
}

// create, set_parent into `parent`, show: the order most hosts use.
inline bool embed(const oeqhost::Instance& in, Window parent) {
    const clap_plugin_gui* g = guiOf(in);
    clap_window w{};
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = parent;
    return g->create(in.plugin(), CLAP_WINDOW_API_X11, false) && g->set_parent(in.plugin(), &w) &&
           g->show(in.plugin());
}

} // namespace oeqtest
