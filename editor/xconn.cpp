#include "editor/xconn.h"

#include "editor/gui.h"
#include "editor/xtrap.h"

#include <X11/Xlib.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace oeqgui {
namespace {

static_assert(sizeof(XEvent) == sizeof(Gui::RawEvent), "an XEvent's bytes");
constexpr size_t INBOX_MAX = 4096;

struct Shared {
    Display* dpy = nullptr;
    int users = 0;
    cairo_device_t* device = nullptr; // a reference of our own, or null
    std::vector<Gui*> editors;        // open editors with a window or about to get one
};

Shared& shared() {
    static Shared s;
    return s;
}

} // namespace

_XDisplay* acquireDisplay() {
    Shared& s = shared();
    if (!s.dpy) {
        cvx::Guard trap;
        // The display named by the environment. A server busy accepting other clients
        // may refuse a connection now and then: a few quick tries before giving up.
        Display* d = XOpenDisplay(nullptr);
        for (int ms = 2; !d && ms <= 8 && std::getenv("DISPLAY"); ms *= 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            d = XOpenDisplay(nullptr);
        }
        if (!d) return nullptr;
        try {
            cvx::track(d);
        } catch (...) {
            XCloseDisplay(d); // not registered, so not ours to keep
            throw;
        }
        s.dpy = d;
    }
    ++s.users;
    return s.dpy;
}

void releaseDisplay() {
    Shared& s = shared();
    if (s.users <= 0 || --s.users > 0) return;
    Display* d = s.dpy;
    {
        cvx::Guard trap;
        XSync(d, False); // while still registered: its errors are ours
        // cairo keeps per-connection caches (glyphs, pictures) until its device is
        // finished; finished before the connection closes, they go with it.
        if (s.device) {
            cairo_device_finish(s.device);
            cairo_device_destroy(s.device);
            s.device = nullptr;
        }
        cvx::untrack(d);
        XCloseDisplay(d);
    }
    s.dpy = nullptr;
}

_XDisplay* sharedDisplay() {
    return shared().dpy;
}

void keepDevice(cairo_surface_t* surface) {
    Shared& s = shared();
    if (s.device || !surface) return;
    cairo_device_t* dev = cairo_surface_get_device(surface);
    if (dev) s.device = cairo_device_reference(dev);
}

void attachEditor(Gui* g) {
    std::vector<Gui*>& e = shared().editors;
    if (std::find(e.begin(), e.end(), g) == e.end()) e.push_back(g);
}

void detachEditor(Gui* g) {
    std::vector<Gui*>& e = shared().editors;
    e.erase(std::remove(e.begin(), e.end(), g), e.end());
}

void routeEvents(_XDisplay* dpy) {
    if (!dpy) return;
    while (XPending(dpy)) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        const Window w = ev.type == DestroyNotify ? ev.xdestroywindow.window : ev.xany.window;
        for (Gui* g : shared().editors)
            if (g->dpy == dpy && g->win && g->win.get().id == w) {
                // A window that stopped ticking keeps the newest events only.
                if (g->inbox.size() >= INBOX_MAX) g->inbox.erase(g->inbox.begin());
                Gui::RawEvent raw;
                std::memcpy(&raw, &ev, sizeof ev);
                g->inbox.push_back(raw);
                break;
            }
    }
}

} // namespace oeqgui
