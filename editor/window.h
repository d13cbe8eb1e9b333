// Owners of the editor's cairo and Xlib resources: each surface, context and window
// is released by its owner's deleter, never by hand.
#pragma once

#include <cstddef>
#include <memory>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
struct _XDisplay; // Xlib's Display

namespace oeqgui {

struct SurfaceFree {
    void operator()(cairo_surface_t* s) const; // cairo_surface_destroy
};
// An owned cairo surface (image or Xlib); null when there is none.
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceFree>;

struct CairoFree {
    void operator()(cairo_t* cr) const; // cairo_destroy
};
// An owned cairo context.
using CairoPtr = std::unique_ptr<cairo_t, CairoFree>;

// An X window id in the place of a pointer, so that a unique_ptr can own a window;
// 0 is none.
struct XId {
    unsigned long id = 0;
    XId() = default;
    XId(std::nullptr_t) {}
    XId(unsigned long i) : id(i) {}
    operator unsigned long() const { return id; }
    friend bool operator==(XId a, XId b) { return a.id == b.id; }
    friend bool operator!=(XId a, XId b) { return a.id != b.id; }
};

// Destroys a window on the connection it was created on (borrowed, never closed here).
struct XWindowFree {
    using pointer = XId;
    _XDisplay* dpy = nullptr;
    void operator()(XId w) const; // XDestroyWindow
};
// An owned X window.
using XWindowPtr = std::unique_ptr<XId, XWindowFree>;

} // namespace oeqgui
