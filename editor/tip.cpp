// The one-line tip for the dragged or hovered item: its text, and a small label drawn
// near the item as the frame's last layer.
//
// The label hides no control: not the item itself, nor any other knob, button, the lamp
// or the strip's switches. A faceplate item's label sits above it, centred on it where the
// window allows; where that place meets another control (a button's label is wider than
// the room between the knobs beside it) it rises until it meets none. The output knob's
// label sits to its left, level with it. A label that would leave the window that way
// tries the other directions (a faceplate item's below, right, then left; the output
// knob's right, above, then below); a text wider than the window is set smaller.
#include "editor/draw.h"
#include "editor/gui.h"
#include "editor/prefs.h"
#include "editor/size.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace oeqgui {
namespace {

// Window pixels.
constexpr double MARGIN = 4; // least distance between the label and the window's edges
constexpr double GAP = 5;    // least distance between the label and any control

struct Rect {
    double x0, y0, x1, y1;
};

bool meets(const Rect& a, const Rect& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

// The place of an item in window pixels, hover ring included.
Rect placeOf(int item, double s, double t) {
    double cx, cy, hx, hy;
    if (item == OUTPUT_ITEM) {
        cx = 1130 * t, cy = 240 * s + 72 * t, hx = hy = 29.5 * t;
    } else if (item == CHANNELS_ITEM) {
        const StripArea& a = CHANNELS_AREA;
        cx = (a.x0 + a.x1) / 2 * s, cy = (a.y0 + a.y1) / 2 * s;
        hx = (a.x1 - a.x0) / 2 * s, hy = (a.y1 - a.y0) / 2 * s;
    } else if (item >= BUTTON_ITEM) {
        const ButtonPlace& b = OEQBTN[item - BUTTON_ITEM];
        cx = b.x * s, cy = b.y * s, hx = (b.w / 2 + 5) * s, hy = (b.h / 2 + 5) * s;
    } else {
        const KnobPlace& k = OEQKNOB[item];
        cx = k.x * s, cy = k.y * s, hx = hy = (1.1 * k.r + 1.5) * s;
    }
    return {cx - hx, cy - hy, cx + hx, cy + hy};
}

// Everything a label must leave in sight, window pixels: every item with its hover ring,
// the lamp (its click radius of 14 units, past its bezel) and the strip's three switches
// (their click areas).
constexpr int CONTROLS = KNOBS + BUTTONS + 6;
struct Controls {
    Rect r[CONTROLS];
    Controls(double s, double t) {
        int n = 0;
        for (int k = 0; k < KNOBS; ++k) r[n++] = placeOf(k, s, t);
        for (int b = 0; b < BUTTONS; ++b) r[n++] = placeOf(BUTTON_ITEM + b, s, t);
        r[n++] = placeOf(OUTPUT_ITEM, s, t);
        r[n++] = placeOf(CHANNELS_ITEM, s, t);
        r[n++] = {(LAMP_X - 14) * s, (LAMP_Y - 14) * s, (LAMP_X + 14) * s, (LAMP_Y + 14) * s};
        const double top = PANEL_H * s;
        for (const StripArea& a : {BAND_LIST_AREA, ANALYSER_AREA, RANGE_AREA})
            r[n++] = {a.x0 * t, top + a.y0 * t, a.x1 * t, top + a.y1 * t};
    }
};

// Moves the label l in the direction (dx, dy) (one of them 0, the other -1 or +1) until it
// meets no control, each step taking it just past the control it meets. True when it
// then lies inside the w x h window, MARGIN from every edge.
bool slide(Rect& l, int dx, int dy, const Controls& c, double w, double h) {
    for (bool moved = true; moved;) {
        moved = false;
        for (const Rect& o : c.r) {
            if (!meets(l, o)) continue;
            const double by = dy < 0 ? o.y0 - GAP - l.y1 : o.y1 + GAP - l.y0;
            const double bx = dx < 0 ? o.x0 - GAP - l.x1 : o.x1 + GAP - l.x0;
            l = dy ? Rect{l.x0, l.y0 + by, l.x1, l.y1 + by}
                   : Rect{l.x0 + bx, l.y0, l.x1 + bx, l.y1};
            moved = true;
        }
        if (l.x0 < MARGIN || l.y0 < MARGIN || l.x1 > w - MARGIN || l.y1 > h - MARGIN) return false;
    }
    return true;
}

// Where the w x h label of item goes in a window `width` pixels wide laid out `height`
// high: its top left corner.
void tipCorner(int item, double w, double h, double width, double height, double& x, double& y) {
    const double s = width / 2000.0, t = width / 1200.0;
    const Controls controls(s, t);
    const Rect own = placeOf(item, s, t);
    auto within = [](double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); };
    const double cx = within((own.x0 + own.x1 - w) / 2, MARGIN, width - MARGIN - w);
    const double cy = within((own.y0 + own.y1 - h) / 2, MARGIN, height - MARGIN - h);
    const struct {
        Rect start;
        int dx, dy;
    } above{{cx, own.y0 - GAP - h, cx + w, own.y0 - GAP}, 0, -1},
        below{{cx, own.y1 + GAP, cx + w, own.y1 + GAP + h}, 0, 1},
        right{{own.x1 + GAP, cy, own.x1 + GAP + w, cy + h}, 1, 0},
        left{{own.x0 - GAP - w, cy, own.x0 - GAP, cy + h}, -1, 0};
    const auto order = item == OUTPUT_ITEM ? std::array{left, right, above, below}
                                           : std::array{above, below, right, left};
    for (const auto& c : order) {
        Rect l = c.start;
        if (slide(l, c.dx, c.dy, controls, width, height)) {
            x = l.x0, y = l.y0;
            return;
        }
    }
    // No place clear of every control (a window far below the smallest width): the
    // first choice, kept inside the window.
    x = cx;
    y = within(order[0].start.y0, MARGIN, height - MARGIN - h);
}

bool isItem(int item) {
    return (item >= 0 && item < KNOBS) || (item >= BUTTON_ITEM && item < BUTTON_ITEM + BUTTONS) ||
           item == OUTPUT_ITEM || item == CHANNELS_ITEM;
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
    } else if (item == CHANNELS_ITEM) {
        static const char* const PART[5] = {"both channels, linked", "the mid (L+R)/2 only",
                                            "the side (L-R)/2 only", "the left channel only",
                                            "the right channel only"};
        std::snprintf(buf, sizeof buf, "CHANNELS %s: the EQ works on %s (click: next)",
                      CHANNELS_NAME[channels()], PART[channels()]);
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
    const double t = width / 1200.0;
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

    double x, y;
    tipCorner(item, w, h, width, layoutH, x, y);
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
