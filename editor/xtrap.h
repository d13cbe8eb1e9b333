// A process-wide X error trap for the plugin's own display connections.
//
// Xlib has one error handler per process, and its default one ends the program. The
// host owns the process (and often its own handler), while each plugin instance has
// its own connection on which a request may fail through no fault of its own: a
// window the host already destroyed, for one. Every editor entry point therefore runs
// inside a Guard: while one is open on a thread, errors on the registered connections
// are dropped and errors on any other connection go to the handler that was installed
// before, so the host sees exactly what it would see without the plugin.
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

// Guards open on the calling thread.
int& depth();

// The handler that was installed when the calling thread's outermost Guard opened;
// null when that was onError itself.
typedef XErrorHandler Handler;
Handler& prevH();

// The Xlib error handler installed while a Guard is open.
int onError(Display* dpy, XErrorEvent* ev);

// Opening the outermost Guard on a thread installs onError; closing it first
// synchronises the registered connections (so errors of requests still in flight
// arrive while onError is installed), then puts the earlier handler back, unless
// someone installed a handler of their own meanwhile, which is kept.
class Guard {
public:
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

} // namespace cvx
