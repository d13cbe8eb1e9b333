#include "editor/xtrap.h"

#include <X11/Xlib.h>

#include <vector>

namespace cvx {

Reg& reg() {
    static Reg r; // thread-safe one-time initialisation
    return r;
}

void track(Display* dpy) {
    Reg& r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    r.displays.insert(dpy);
}

void untrack(Display* dpy) {
    Reg& r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    r.displays.erase(dpy);
}

int& depth() {
    static thread_local int d = 0;
    return d;
}

Handler& prevH() {
    static thread_local Handler h = nullptr;
    return h;
}

int onError(Display* dpy, XErrorEvent* ev) {
    {
        Reg& r = reg();
        std::lock_guard<std::mutex> lock(r.mtx);
        if (r.displays.count(dpy)) return 0; // one of ours: dropped
    }
    Handler h = prevH();
    if (h && h != &onError) return h(dpy, ev);
    return 0;
}

Guard::Guard() {
    if (depth()++ != 0) return;
    Handler old = XSetErrorHandler(&onError);
    prevH() = old == &onError ? nullptr : old;
}

Guard::~Guard() {
    if (--depth() != 0) return;
    std::vector<Display*> copy;
    {
        Reg& r = reg();
        std::lock_guard<std::mutex> lock(r.mtx);
        copy.assign(r.displays.begin(), r.displays.end());
    }
    // Only a connection with requests whose outcome is still unknown can have an error
    // on its way: when every request sent has been answered (or passed by a later reply
    // or event), its errors were already read and handled, and a round trip would learn
    // nothing. An idle timer tick thus costs no exchange with the server.
    for (Display* d : copy)
        if (NextRequest(d) - 1 != LastKnownRequestProcessed(d)) XSync(d, False);
    Handler replaced = XSetErrorHandler(prevH());
    if (replaced != &onError) XSetErrorHandler(replaced);
    prevH() = nullptr;
}

} // namespace cvx
