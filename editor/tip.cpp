// The one-line tip for the dragged or hovered item: its text, and a small label drawn
// beside the item as the frame's last layer.
//
// The label sits to the right of the item, vertically centred on it, and flips to the
// left side when it would cross the window's right edge; where neither side has room it
// is pushed inside the window, and a text wider than the window is set smaller.
#include "editor/draw.h"
#include "editor/gui.h"
#include "editor/prefs.h"
#include "editor/size.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace oeqgui {
namespace {

// Window pixels.
constexpr double MARGIN = 4; // least distance between the label and the window's edges
constexpr double GAP = 6;    // between the item's hover ring and the label

// The place of an item in window pixels: centre and half extents, hover ring included.
struct Place {
    double cx, cy, hx, hy;
};

Place placeOf(int item, double s, double t) {
    if (item == OUTPUT_ITEM) return {1130 * t, 240 * s + 72 * t, 29.5 * t, 29.5 * t};
    if (item >= BUTTON_ITEM) {
        const ButtonPlace& b = OEQBTN[item - BUTTON_ITEM];
        return {b.x * s, b.y * s, (b.w / 2 + 5) * s, (b.h / 2 + 5) * s};
    }
    const KnobPlace& k = OEQKNOB[item];
    const double h = (1.1 * k.r + 1.5) * s;
    return {k.x * s, k.y * s, h, h};
}

bool isItem(int item) {
    return (item >= 0 && item < KNOBS) || (item >= BUTTON_ITEM && item < BUTTON_ITEM + BUTTONS) ||
           item == OUTPUT_ITEM;
}

} // namespace

int Gui::tipItem() const {
    if (!tipOn) return NO_ITEM;
    const int item = drag >= 0 ? drag : hover;
    return isItem(item) ? item : NO_ITEM;
}

std::string Gui::tipText(int item) const {
    char buf[TIP_MAX + 1];
    buf[0] = 0;
    if (!isItem(item)) return buf;
    if (item < KNOBS) {
        knobText(item, buf, sizeof buf);
    } else if (item == OUTPUT_ITEM) {
        char level[40];
        outputLevelText(getParam(pid::Output), level, sizeof level);
        std::snprintf(buf, sizeof buf, "OUTPUT %s", level);
    } else if (item == BUTTON_ITEM + EQ_BUTTON) {
        std::snprintf(buf, sizeof buf, "%s: %s (click: EQ in / out, like the relay bypass)",
                      "EQ ON", buttonPressed(EQ_BUTTON) ? "pressed" : "released");
    } else {
        static const char* const NAME[4] = {"LOW 60 Hz", "LOW 100 Hz", "HIGH 12 kHz", "HIGH 8 kHz"};
        const int i = item - BUTTON_ITEM;
        const bool low = i < 2;
        const bool pressed = buttonPressed(i);
        std::snprintf(buf, sizeof buf, "%s: %s (both pressed: %s, none: %s)", NAME[i],
                      pressed ? "pressed" : "released", low ? "160 Hz" : "4 kHz",
                      low ? "40 Hz" : "20 kHz");
    }
    return buf;
}

void Gui::drawTip(cairo_t* cr) {
    const int item = tipItem();
    if (item == NO_ITEM || !cvw::prefs()[cvw::PREF_TIPS]) return;
    const std::string text = tipText(item);
    if (text.empty()) return;
    const double s = width / 2000.0, t = width / 1200.0;
    const double layoutH = layoutHeight(width);

    // Text at the size of the lower panel's 12-unit texts, but never below 11 pixels,
    // and smaller when the label would not fit the window's width.
    double size = std::max(11.0, 12 * t);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    const double room = width - 2 * MARGIN;
    double w = e.x_advance + 1.2 * size;
    if (w > room && w > 0) {
        size *= room / w;
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, text.c_str(), &e);
        w = std::min(room, e.x_advance + 1.2 * size);
    }
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    const double h = std::ceil(fe.ascent + fe.descent + 0.7 * size);

    const Place p = placeOf(item, s, t);
    double x = p.cx + p.hx + GAP;
    if (x + w > width - MARGIN) x = p.cx - p.hx - GAP - w;
    x = std::max(MARGIN, std::min(x, width - MARGIN - w));
    double y = p.cy - h / 2;
    y = std::max(MARGIN, std::min(y, layoutH - MARGIN - h));
    // Whole pixels, so the 1-pixel border lies on one row and column of pixels.
    x = std::floor(x) + 0.5;
    y = std::floor(y) + 0.5;
    w = std::floor(w);

    cairo_save(cr);
    cvw::rrect(cr, x, y, w, h, std::min(4.0, h / 2));
    cvw::rgb(cr, 14, 15, 18);
    cairo_fill_preserve(cr);
    cvw::rgb(cr, 90, 94, 102);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cvw::rgb(cr, 220, 222, 226);
    cvw::text(cr, text.c_str(), x + 0.6 * size, y + (h + fe.ascent - fe.descent) / 2, size, false,
              cvw::LEFT);
    cairo_restore(cr);
}

} // namespace oeqgui
