/*
 * Draws text, rounded rectangles and 8-bit colours with cairo. text() first asks shownSize() how
 * large the font must be under the current transform so that it stays readable, then places the
 * string by its ink extents at that size.
 */
#include "editor/draw.h"

#include <cairo.h>

#include <cmath>

namespace cvw {

double shownSize(cairo_t* cr, double size) {
    // At least MIN_TEXT_PX device pixels, however small the drawing is scaled.
    double dx = 0, dy = size;
    cairo_user_to_device_distance(cr, &dx, &dy);
    const double px = std::sqrt(dx * dx + dy * dy); // (hypot would ask for glibc 2.35)
    // The length of a vertical vector of `size` in device space, so scale and rotation both count;
    // a zero length (degenerate transform) keeps size.
    return px > 0 && px < MIN_TEXT_PX ? size * MIN_TEXT_PX / px : size;
}

double text(cairo_t* cr, const char* str, double x, double y, double size, bool bold, int align) {
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    size = shownSize(cr, size);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, str, &e);
    // Subtracting x_bearing puts the ink's left edge, not the pen origin, at x; CENTRE and RIGHT
    // shift it further by the ink width.
    double left = x - e.x_bearing;
    if (align == CENTRE) left = x - e.width / 2 - e.x_bearing;
    if (align == RIGHT) left = x - e.width - e.x_bearing;
    cairo_move_to(cr, left, y);
    cairo_show_text(cr, str);
    return e.x_advance;
}

void rrect(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void rgb(cairo_t* cr, int r, int g, int b, double a) {
    cairo_set_source_rgba(cr, r / 255.0, g / 255.0, b / 255.0, a);
}

} // namespace cvw
