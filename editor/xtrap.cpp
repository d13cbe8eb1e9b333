#include "editor/xtrap.h"

#include <X11/Xlib.h>

#include <atomic>

namespace cvx {
namespace {

// The Guards open in the process and the handler the outermost one replaced. Opening
// and closing take trapMtx across XSetErrorHandler; onError never takes it (it reads
// the handler through the atomic), so Xlib calling onError from inside its own calls
// cannot wait on a Guard.
std::mutex& trapMtx() {
    static std::mutex m;
    return m;
}
int openGuards = 0;                     // under trapMtx
std::atomic<Handler> previous{nullptr}; // written under trapMtx

} // namespace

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

bool tracked(Display* dpy) {
    Reg& r = reg();
    std::lock_guard<std::mutex> lock(r.mtx);
    return r.displays.count(dpy) != 0;
}

int depth() {
    std::lock_guard<std::mutex> lock(trapMtx());
    return openGuards;
}

Handler prevH() {
    return previous.load();
}

int onError(Display* dpy, XErrorEvent* ev) {
    if (tracked(dpy)) return 0; // one of ours: dropped
    Handler h = previous.load();
    if (h && h != &onError) return h(dpy, ev);
    return 0;
}

Guard::Guard(Display* dpy) : dpy_(dpy) {
    std::lock_guard<std::mutex> lock(trapMtx());
    if (openGuards++ != 0) return;
    Handler old = XSetErrorHandler(&onError);
    previous.store(old == &onError ? nullptr : old);
}

Guard::~Guard() {
    // Only a connection with requests whose outcome is still unknown can have an error
    // on its way: when every request sent has been answered (or passed by a later reply
    // or event), its errors were already read and handled, and a round trip would learn
    // nothing. An idle timer tick thus costs no exchange with the server. A connection
    // closed meanwhile is no longer registered and is left alone.
    Display* d = dpy_;
    if (d && tracked(d) && NextRequest(d) - 1 != LastKnownRequestProcessed(d)) XSync(d, False);
    std::lock_guard<std::mutex> lock(trapMtx());
    if (--openGuards != 0) return;
    Handler replaced = XSetErrorHandler(previous.load());
    if (replaced != &onError) XSetErrorHandler(replaced);
    previous.store(nullptr);
}

} // namespace cvx
