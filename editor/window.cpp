// The editor's own X child window and the cairo surface bound to it: created, resized
// and released here alone. The surface always goes before its window, and both before
// the rest of the editor object.
#include "editor/window.h"

#include "editor/gui.h"

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cstring>

namespace oeqgui {

void SurfaceFree::operator()(cairo_surface_t* s) const {
    cairo_surface_destroy(s);
}

void CairoFree::operator()(cairo_t* cr) const {
    cairo_destroy(cr);
}

void XWindowFree::operator()(XId w) const {
    if (dpy && w) XDestroyWindow(dpy, w);
}

void Gui::openWindow(_XDisplay* d, unsigned long parentId, int w, int h) {
    if (win) closeWindow();
    dpy = d;
    parent = parentId;
    width = w;
    height = h;
    XSetWindowAttributes attr;
    std::memset(&attr, 0, sizeof attr); // background pixmap None: no clearing on exposure
    attr.event_mask = ButtonPressMask | ButtonReleaseMask | LeaveWindowMask | PointerMotionMask |
                      ExposureMask | StructureNotifyMask;
    const Window under = parentId ? Window(parentId) : RootWindow(d, DefaultScreen(d));
    // A window needs at least one pixel each way; a host that set a zero size gets the
    // real one with its next set_size.
    const unsigned ww = unsigned(std::max(1, w)), wh = unsigned(std::max(1, h));
    win = XWindowPtr(XCreateWindow(d, under, 0, 0, ww, wh, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWBackPixmap | CWEventMask, &attr),
                     XWindowFree{d});
    surface.reset(cairo_xlib_surface_create(d, win.get(), DefaultVisual(d, DefaultScreen(d)),
                                            int(ww), int(wh)));
}

void Gui::resizeWindow(int w, int h) {
    width = w;
    height = h;
    if (!surface) return;
    XResizeWindow(dpy, win.get(), unsigned(w), unsigned(h));
    cairo_xlib_surface_set_size(surface.get(), w, h);
}

void Gui::closeWindow() {
    surface.reset();
    scaledPanel.reset();
    win.reset();
}

void Gui::loseWindow() {
    surface.reset();
    win.release(); // already gone from the server: nothing to destroy
}

} // namespace oeqgui
