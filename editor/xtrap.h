// A process-wide X error trap for the plugin's own display connections.
//
// Xlib has one error handler per process, and its default one ends the program. The
// host owns the process (and often its own handler), while each plugin instance has
// its own connection on which a request may fail through no fault of its own: a
// window the host already destroyed, for one. Every editor entry point therefore runs
// inside a Guard: while one is open, errors on the registered connections are dropped and errors on
// any other connection go to the handler that was installed before, so the host sees exactly what
// it would see without the plugin.
#pragma once

#include <X11/Xlib.h>

#include <mutex>
#include <set>

namespace cvx {

// The connections that belong to plugin instances. One per process (reg()).
struct Reg {
    std::mutex mtx; // innermost lock; never held across an Xlib call
    std::set<Display*> displays;
};

// The process's registry, created on first use and destroyed at exit.
Reg& reg();

// Adds or removes a connection (a pointer already present, or absent, is left alone).
void track(Display* dpy);
void untrack(Display* dpy);

// Guards open in the process, on any thread.
int depth();

// The handler that was installed when the outermost Guard opened; null when none is
// open or that was onError itself. One for the whole process, as Xlib's handler is.
typedef XErrorHandler Handler;
Handler prevH();

// Whether a connection is registered.
bool tracked(Display* dpy);

// The Xlib error handler installed while a Guard is open.
int onError(Display* dpy, XErrorEvent* ev);

// Opening the outermost Guard in the process installs onError; closing a Guard first
// synchronises the connection it was made for (so errors of its requests still in
// flight arrive while onError is installed) and no other; closing the outermost one
// then puts the earlier handler back, unless someone installed a handler of their own
// meanwhile, which is kept.
class Guard {
public:
    explicit Guard(Display* dpy = nullptr);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    // The connection to synchronise at closing (one opened while the Guard is open).
    void watch(Display* dpy) { dpy_ = dpy; }

private:
    Display* dpy_;
};

} // namespace cvx
