#include "editor/xtrap.h"

#include <X11/Xlib.h>

#include <cstddef>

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
    // The registered connections are taken a few at a time, in address order, into
    // storage on the stack: a destructor must not allocate (a failed allocation here
    // would end the process), and the registry's lock is not held across Xlib calls.
    constexpr size_t BATCH = 16;
    Display* batch[BATCH];
    Display* after = nullptr; // the last connection handled; none is at address 0
    for (size_t n = BATCH; n == BATCH; after = batch[BATCH - 1]) {
        n = 0;
        {
            Reg& r = reg();
            std::lock_guard<std::mutex> lock(r.mtx);
            for (auto it = r.displays.upper_bound(after); it != r.displays.end() && n < BATCH; ++it)
                batch[n++] = *it;
        }
        // Only a connection with requests whose outcome is still unknown can have an
        // error on its way: when every request sent has been answered (or passed by a
        // later reply or event), its errors were already read and handled, and a round
        // trip would learn nothing. An idle timer tick thus costs no exchange with the
        // server.
        for (size_t i = 0; i < n; ++i) {
            Display* d = batch[i];
            if (NextRequest(d) - 1 != LastKnownRequestProcessed(d)) XSync(d, False);
        }
    }
    Handler replaced = XSetErrorHandler(prevH());
    if (replaced != &onError) XSetErrorHandler(replaced);
    prevH() = nullptr;
}

} // namespace cvx
