// The editor's own X child window and the cairo surface bound to it: created, resized
// and released here alone. The surface always goes before its window, and both before
// the rest of the editor object.
#include "editor/window.h"

#include "editor/gui.h"
#include "editor/size.h"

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

namespace {

// X sizes: a window is at most 65535 pixels each way, and nothing is drawn beyond the
// 16-bit coordinates, which cairo's Xlib surfaces keep to.
constexpr int X_WINDOW_MAX = 65535, X_COORD_MAX = 32767;

int drawnWidth(int w) {
    return std::min(std::max(0, w), MAX_WIDTH);
}

} // namespace

const char* Gui::openWindow(_XDisplay* d, unsigned long parentId, int w, int h) {
    if (win) closeWindow();
    dpy = d;
    parent = parentId;
    winW = w;
    width = drawnWidth(w);
    height = h;
    XSetWindowAttributes attr;
    std::memset(&attr, 0, sizeof attr); // background pixmap None: no clearing on exposure
    attr.event_mask = ButtonPressMask | ButtonReleaseMask | LeaveWindowMask | PointerMotionMask |
                      ExposureMask | StructureNotifyMask;
    unsigned long mask = CWBackPixmap | CWEventMask;
    const int screen = DefaultScreen(d);
    const Window under = parentId ? Window(parentId) : RootWindow(d, screen);
    // The parent's depth and visual (a host may embed into a 32-bit ARGB window): a
    // window of another visual than its parent's needs a colormap and a border pixel of
    // its own. A parent that cannot be asked about gets the screen's defaults.
    Visual* visual = DefaultVisual(d, screen);
    int depth = DefaultDepth(d, screen);
    XWindowAttributes pa;
    if (XGetWindowAttributes(d, under, &pa) && pa.visual) {
        visual = pa.visual;
        depth = pa.depth;
    }
    if (visual != DefaultVisual(d, screen)) {
        colormap = XCreateColormap(d, under, visual, AllocNone);
        attr.colormap = colormap;
        attr.border_pixel = 0;
        mask |= CWColormap | CWBorderPixel;
    }
    // A window needs at least one pixel each way; a host that set a zero size gets the
    // real one with its next set_size.
    const unsigned ww = unsigned(std::clamp(w, 1, X_WINDOW_MAX));
    const unsigned wh = unsigned(std::clamp(h, 1, X_WINDOW_MAX));
    win = XWindowPtr(
        XCreateWindow(d, under, 0, 0, ww, wh, 0, depth, InputOutput, visual, mask, &attr),
        XWindowFree{d});
    surface.reset(cairo_xlib_surface_create(d, win.get(), visual, std::min(int(ww), X_COORD_MAX),
                                            std::min(int(wh), X_COORD_MAX)));
    const cairo_status_t status = cairo_surface_status(surface.get());
    if (status == CAIRO_STATUS_SUCCESS) return nullptr;
    surface.reset(); // an editor that cannot draw leaves its window empty
    return cairo_status_to_string(status);
}

void Gui::resizeWindow(int w, int h) {
    winW = w;
    width = drawnWidth(w);
    height = h;
    if (!surface) return;
    const int ww = std::clamp(w, 1, X_WINDOW_MAX), wh = std::clamp(h, 1, X_WINDOW_MAX);
    XResizeWindow(dpy, win.get(), unsigned(ww), unsigned(wh));
    cairo_xlib_surface_set_size(surface.get(), std::min(ww, X_COORD_MAX),
                                std::min(wh, X_COORD_MAX));
}

void Gui::closeWindow() {
    surface.reset();
    scaledPanel.reset();
    frameImage.reset();
    win.reset();
    freeColormap();
}

void Gui::loseWindow() {
    surface.reset();
    frameImage.reset();
    win.release();  // already gone from the server: nothing to destroy
    freeColormap(); // a colormap outlives its window
}

void Gui::freeColormap() {
    if (colormap && dpy) XFreeColormap(dpy, colormap);
    colormap = 0;
}

} // namespace oeqgui
