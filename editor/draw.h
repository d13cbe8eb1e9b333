// Drawing helpers shared by the editor frame and the faceplate generator.
#pragma once

typedef struct _cairo cairo_t;

namespace cvw {

enum Align { LEFT = 0, CENTRE = 1, RIGHT = 2 };

// The smallest text in device pixels: a cap height of 5 pixels in DejaVu Sans (0.73 of
// the size), readable in the smallest window.
constexpr double MIN_TEXT_PX = 7.0;

// Shows str in "Sans" (bold or normal) at size with its baseline at y, left-aligned,
// centred or right-aligned on x by its ink extents, never smaller than MIN_TEXT_PX device
// pixels; returns the text's x advance.
double text(cairo_t* cr, const char* str, double x, double y, double size, bool bold, int align);
// The font size, in user units, that text() draws `size` at under cr's current scale.
double shownSize(cairo_t* cr, double size);

// Adds a closed rounded-rectangle sub-path (corner radius r); neither fills nor strokes.
void rrect(cairo_t* cr, double x, double y, double w, double h, double r);

// An 8-bit colour, optionally with alpha 0..1.
void rgb(cairo_t* cr, int r, int g, int b, double a = 1.0);

} // namespace cvw
