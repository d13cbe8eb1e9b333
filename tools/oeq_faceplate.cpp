// oeq-faceplate: paints the editor's 2000 x 240 faceplate photograph and writes it as a
// baseline JPEG (3 components). The knobs, buttons and lamp sit exactly at the editor's
// tables, which the editor draws its live state over. Every random texture comes from a
// fixed seed, so a regeneration on a machine with the same fonts gives the same picture.
//
// Usage: oeq-faceplate OUT.jpg [OUT.png]   (the PNG is a lossless copy for inspection)

#include "editor/draw.h"
#include "editor/gui.h"
#include "tools/faceplate_legends.h"
#include "tools/noise.h"

#include <cairo.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace oeqgui;

namespace {

constexpr int W = PANEL_W, H = PANEL_H;
constexpr double DEG = M_PI / 180;

// Where the light comes from: above and a little to the left of the unit.
constexpr double LIGHT_ANGLE = -120 * DEG; // screen angle (y down) towards the light

struct Rgb {
    double r, g, b; // 0..1
};

void set(cairo_t* cr, Rgb c, double a = 1) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Cap colours of the five bands: low, mid 1, mid 2, mid 3, high.
const Rgb BAND[5] = {{0.90, 0.45, 0.13},
                     {0.30, 0.66, 0.34},
                     {0.24, 0.50, 0.88},
                     {0.58, 0.40, 0.80},
                     {0.92, 0.78, 0.20}};
int bandOfKnob(int k) {
    return k == 0 ? 0 : k == 10 ? 4 : 1 + (k - 1) / 3;
}

const Rgb PAINT = {0.87, 0.87, 0.84}; // silk-screen legend paint

// Brushed dark metal, pixel by pixel: horizontal grain (white noise smeared along x at
// two lengths), a broad sheen band, light falling off away from the upper left, and a
// fine grain on top.
void brushedMetal(cairo_surface_t* s) {
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    oeqtool::Noise rnd(0x0E0A17u);
    std::vector<double> white(W + 400), shortS(W), longS(W);
    for (int y = 0; y < H; ++y) {
        for (double& v : white) v = rnd.white();
        // Box filters along x: 24 px streaks and 180 px streaks.
        auto smear = [&](std::vector<double>& out, int len, int offset) {
            double acc = 0;
            for (int i = 0; i < len; ++i) acc += white[offset + i];
            for (int x = 0; x < W; ++x) {
                out[x] = acc / std::sqrt(double(len));
                acc += white[offset + x + len] - white[offset + x];
            }
        };
        smear(shortS, 24, 7);
        smear(longS, 180, 200);
        const double rowTone = 0.02 * rnd.white();
        uint32_t* row = reinterpret_cast<uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < W; ++x) {
            const double fx = (x - 620.0) / 1500.0, fy = (y + 60.0) / 300.0;
            double light = 0.70 + 0.42 * std::exp(-(fx * fx + fy * fy));
            light += 0.07 * std::exp(-std::pow((y - 64.0) / 46.0, 2)); // sheen band
            light *= 1.0 - 0.10 * std::pow(std::abs(x - 1000.0) / 1000.0, 3);
            const double streak = 0.030 * shortS[x] + 0.022 * longS[x] + rowTone;
            const double grain = 0.012 * rnd.white();
            const double v = light * (1 + streak) + grain;
            const double r = 0.190 * v, g = 0.198 * v, b = 0.214 * v;
            auto q = [](double c) { return uint32_t(std::clamp(c, 0.0, 1.0) * 255 + 0.5); };
            row[x] = 0xFF000000u | q(r) << 16 | q(g) << 8 | q(b);
        }
    }
    cairo_surface_mark_dirty(s);
}

// The panel's edges: a lit top chamfer, a dark bottom one and darker ends.
void edges(cairo_t* cr) {
    cairo_set_line_width(cr, 1);
    const struct {
        double y;
        Rgb c;
        double a;
    } lines[] = {{0.5, {1, 1, 1}, 0.16},    {1.5, {1, 1, 1}, 0.09},     {2.5, {1, 1, 1}, 0.04},
                 {H - 0.5, {0, 0, 0}, 0.7}, {H - 1.5, {0, 0, 0}, 0.45}, {H - 2.5, {0, 0, 0}, 0.2}};
    for (auto& l : lines) {
        set(cr, l.c, l.a);
        cairo_move_to(cr, 0, l.y);
        cairo_line_to(cr, W, l.y);
        cairo_stroke(cr);
    }
    for (int side = 0; side < 2; ++side) {
        const double x0 = side ? W - 14 : 0, x1 = side ? W : 14;
        cairo_pattern_t* p = cairo_pattern_create_linear(x0, 0, x1, 0);
        cairo_pattern_add_color_stop_rgba(p, side ? 0 : 1, 0, 0, 0, 0);
        cairo_pattern_add_color_stop_rgba(p, side ? 1 : 0, 0, 0, 0, 0.35);
        cairo_set_source(cr, p);
        cairo_rectangle(cr, x0, 0, 14, H);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    }
}

// Fills the disc of radius r around (x, y) with pattern p and releases the pattern.
void fillDisc(cairo_t* cr, cairo_pattern_t* p, double x, double y, double r) {
    cairo_set_source(cr, p);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// Strokes the current path w wide with pattern p and releases the pattern.
void strokeWith(cairo_t* cr, cairo_pattern_t* p, double w) {
    cairo_set_source(cr, p);
    cairo_set_line_width(cr, w);
    cairo_stroke(cr);
    cairo_pattern_destroy(p);
}

// A soft shadow: concentric discs of falling alpha.
void softShadow(cairo_t* cr, double x, double y, double r, double spread, double alpha) {
    cairo_pattern_t* p = cairo_pattern_create_radial(x, y, r * 0.6, x, y, r + spread);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, alpha);
    cairo_pattern_add_color_stop_rgba(p, (r - r * 0.6) / (r + spread - r * 0.6), 0, 0, 0,
                                      alpha * 0.8);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    fillDisc(cr, p, x, y, r + spread);
}

// A cross-head screw in a countersunk hole.
void screw(cairo_t* cr, double x, double y, double turn) {
    cairo_pattern_t* hole = cairo_pattern_create_radial(x, y, 7, x, y, 11.5);
    cairo_pattern_add_color_stop_rgba(hole, 0, 0, 0, 0, 0.75);
    cairo_pattern_add_color_stop_rgba(hole, 1, 0, 0, 0, 0);
    fillDisc(cr, hole, x, y, 11.5);
    // Countersink rim: lit at the bottom right edge, which faces the light.
    cairo_pattern_t* rim = cairo_pattern_create_linear(x - 10, y - 10, x + 10, y + 10);
    cairo_pattern_add_color_stop_rgba(rim, 0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(rim, 1, 1, 1, 1, 0.22);
    cairo_arc(cr, x, y, 9.6, 0, 2 * M_PI);
    strokeWith(cr, rim, 1.2);
    // Domed head.
    cairo_pattern_t* head = cairo_pattern_create_radial(x - 3, y - 3.5, 0.5, x, y, 8.5);
    cairo_pattern_add_color_stop_rgb(head, 0, 0.86, 0.87, 0.88);
    cairo_pattern_add_color_stop_rgb(head, 0.45, 0.55, 0.56, 0.58);
    cairo_pattern_add_color_stop_rgb(head, 1, 0.20, 0.21, 0.22);
    fillDisc(cr, head, x, y, 8.3);
    // Cross recess: dark slots with a lit lower edge.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, turn);
    for (int i = 0; i < 2; ++i) {
        cairo_save(cr);
        cairo_rotate(cr, i * M_PI / 2);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
        cairo_rectangle(cr, -5.2, -0.6, 10.4, 2.2);
        cairo_fill(cr);
        cairo_set_source_rgba(cr, 0.05, 0.05, 0.06, 0.95);
        cairo_rectangle(cr, -5.2, -1.3, 10.4, 2.2);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    cairo_restore(cr);
}

// An engraved rule: a dark cut with a lit lower (or right) lip.
void rule(cairo_t* cr, double x0, double y0, double x1, double y1) {
    const bool vertical = x0 == x1;
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
    cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.13);
    cairo_move_to(cr, x0 + 0.5 + vertical, y0 + 0.5 + !vertical);
    cairo_line_to(cr, x1 + 0.5 + vertical, y1 + 0.5 + !vertical);
    cairo_stroke(cr);
}

// Point at angle a (clockwise from straight up) and radius r around (x, y).
void polar(double x, double y, double r, double a, double& px, double& py) {
    px = x + r * std::sin(a);
    py = y - r * std::cos(a);
}

// One knob: shadow, dot ring, ribbed dark skirt, band-coloured cap (no pointer: the
// editor draws it at the live position).
void knob(cairo_t* cr, const KnobPlace& k, Rgb cap, int dots, bool freqScale) {
    const double x = k.x, y = k.y, R = k.r; // skirt radius
    // Dot ring at every position 0..10, or at every sixth of the travel.
    for (int i = 0; i < dots; ++i) {
        const double a = (-150 + 300.0 * i / (dots - 1)) * DEG;
        double px, py;
        polar(x, y, R + 7, a, px, py);
        const double dr = (freqScale || i == 0 || i == dots - 1 || 2 * i == dots - 1) ? 1.7 : 1.2;
        cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
        cairo_arc(cr, px + 0.5, py + 0.7, dr, 0, 2 * M_PI);
        cairo_fill(cr);
        set(cr, PAINT, 0.92);
        cairo_arc(cr, px, py, dr, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    softShadow(cr, x + 4, y + 6, R, 9, 0.7);
    // Skirt: 60 ribs, each lit by its facing towards the light, on a dark body.
    const int ribs = 60;
    for (int i = 0; i < ribs; ++i) {
        const double a0 = 2 * M_PI * i / ribs, a1 = 2 * M_PI * (i + 1) / ribs;
        const double mid = (a0 + a1) / 2;
        const double facing = std::cos(mid - LIGHT_ANGLE); // screen angles, y down
        for (int half = 0; half < 2; ++half) {
            const double b0 = half ? mid : a0, b1 = half ? a1 : mid;
            // The two flanks of a rib: one catches the light, one is in shade.
            const double lit = 0.105 + 0.075 * facing + (half ? -0.05 : 0.05);
            cairo_set_source_rgb(cr, lit, lit, lit * 1.05);
            cairo_move_to(cr, x, y);
            cairo_arc(cr, x, y, R, b0, b1);
            cairo_close_path(cr);
            cairo_fill(cr);
        }
    }
    // Rim highlight around the skirt's outer edge, strongest towards the light.
    cairo_pattern_t* rim = cairo_pattern_create_linear(x - R, y - R, x + R, y + R);
    cairo_pattern_add_color_stop_rgba(rim, 0, 1, 1, 1, 0.30);
    cairo_pattern_add_color_stop_rgba(rim, 0.5, 1, 1, 1, 0.05);
    cairo_pattern_add_color_stop_rgba(rim, 1, 0, 0, 0, 0.5);
    cairo_arc(cr, x, y, R - 0.7, 0, 2 * M_PI);
    strokeWith(cr, rim, 1.4);
    // Skirt top: a smooth dark shoulder the cap sits in.
    cairo_pattern_t* shoulder = cairo_pattern_create_radial(x, y, 19, x, y, 25);
    cairo_pattern_add_color_stop_rgba(shoulder, 0, 0.03, 0.03, 0.035, 1);
    cairo_pattern_add_color_stop_rgba(shoulder, 0.7, 0.09, 0.09, 0.095, 1);
    cairo_pattern_add_color_stop_rgba(shoulder, 1, 0.12, 0.12, 0.125, 0);
    fillDisc(cr, shoulder, x, y, 25);
    // Cap: a shallow dome of the band colour, lit from the upper left.
    const double cr0 = 20.5;
    cairo_pattern_t* dome = cairo_pattern_create_radial(x - 6, y - 7, 1, x, y, cr0);
    const Rgb hi = mix(cap, {1, 1, 1}, 0.22), lo = mix(cap, {0, 0, 0}, 0.35);
    cairo_pattern_add_color_stop_rgb(dome, 0, hi.r, hi.g, hi.b);
    cairo_pattern_add_color_stop_rgb(dome, 0.7, cap.r, cap.g, cap.b);
    cairo_pattern_add_color_stop_rgb(dome, 1, lo.r, lo.g, lo.b);
    fillDisc(cr, dome, x, y, cr0);
    // Machined face: faint concentric rings.
    for (double rr = 3; rr < cr0 - 2; rr += 1.6) {
        cairo_set_source_rgba(cr, int(rr * 10) % 2 ? 1 : 0, 1, 1, 0.035);
        cairo_set_line_width(cr, 0.7);
        cairo_arc(cr, x, y, rr, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    // Specular glint and the cap's edge.
    cairo_pattern_t* glint = cairo_pattern_create_radial(x - 7, y - 9, 0, x - 7, y - 9, 9);
    cairo_pattern_add_color_stop_rgba(glint, 0, 1, 1, 1, 0.28);
    cairo_pattern_add_color_stop_rgba(glint, 1, 1, 1, 1, 0);
    fillDisc(cr, glint, x, y, cr0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_set_line_width(cr, 1.2);
    cairo_arc(cr, x, y, cr0, 0, 2 * M_PI);
    cairo_stroke(cr);
}

// A push button's dark well (all wells go down before the caps: neighbours share an edge).
void buttonWell(cairo_t* cr, const ButtonPlace& b, bool lipPass) {
    const double x0 = b.x - b.w / 2, y0 = b.y - b.h / 2;
    if (lipPass) { // the well's lip: shaded above, lit below
        cvw::rrect(cr, x0 - 4.5, y0 - 4.5, b.w + 9, b.h + 9, 7.5);
        cairo_pattern_t* lip = cairo_pattern_create_linear(0, y0 - 5, 0, y0 + b.h + 5);
        cairo_pattern_add_color_stop_rgba(lip, 0, 0, 0, 0, 0.6);
        cairo_pattern_add_color_stop_rgba(lip, 1, 1, 1, 1, 0.22);
        strokeWith(cr, lip, 1);
        return;
    }
    cvw::rrect(cr, x0 - 4, y0 - 4, b.w + 8, b.h + 8, 7);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.06);
    cairo_fill(cr);
}

// A released push button's light-grey cap standing out of its well.
void buttonCap(cairo_t* cr, const ButtonPlace& b) {
    const double x0 = b.x - b.w / 2, y0 = b.y - b.h / 2;
    // Cap shadow inside the well, then the cap.
    cvw::rrect(cr, x0 + 1, y0 + 3, b.w - 1, b.h - 1, 4);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);
    cvw::rrect(cr, x0, y0, b.w, b.h, 4);
    cairo_pattern_t* face = cairo_pattern_create_linear(0, y0, 0, y0 + b.h);
    cairo_pattern_add_color_stop_rgb(face, 0, 0.86, 0.87, 0.88);
    cairo_pattern_add_color_stop_rgb(face, 0.5, 0.76, 0.77, 0.79);
    cairo_pattern_add_color_stop_rgb(face, 1, 0.62, 0.63, 0.66);
    cairo_set_source(cr, face);
    cairo_fill(cr);
    cairo_pattern_destroy(face);
    // Top bevel catches the light; bottom edge in shade.
    cvw::rrect(cr, x0 + 0.75, y0 + 0.75, b.w - 1.5, b.h - 1.5, 3.5);
    cairo_pattern_t* bevel = cairo_pattern_create_linear(0, y0, 0, y0 + b.h);
    cairo_pattern_add_color_stop_rgba(bevel, 0, 1, 1, 1, 0.85);
    cairo_pattern_add_color_stop_rgba(bevel, 0.3, 1, 1, 1, 0.1);
    cairo_pattern_add_color_stop_rgba(bevel, 1, 0, 0, 0, 0.35);
    strokeWith(cr, bevel, 1.5);
}

// The EQ ON lamp, unlit: a chrome bezel around a dark green lens.
void lamp(cairo_t* cr, double x, double y) {
    softShadow(cr, x + 2, y + 3, 12, 5, 0.6);
    cairo_pattern_t* bezel = cairo_pattern_create_linear(x - 12, y - 12, x + 12, y + 12);
    cairo_pattern_add_color_stop_rgb(bezel, 0, 0.85, 0.86, 0.87);
    cairo_pattern_add_color_stop_rgb(bezel, 0.5, 0.42, 0.43, 0.45);
    cairo_pattern_add_color_stop_rgb(bezel, 1, 0.16, 0.16, 0.17);
    fillDisc(cr, bezel, x, y, 12.5);
    cairo_pattern_t* inner = cairo_pattern_create_linear(x - 9, y - 9, x + 9, y + 9);
    cairo_pattern_add_color_stop_rgb(inner, 0, 0.12, 0.12, 0.13);
    cairo_pattern_add_color_stop_rgb(inner, 1, 0.70, 0.71, 0.72);
    fillDisc(cr, inner, x, y, 9.5);
    cairo_pattern_t* lens = cairo_pattern_create_radial(x - 2, y - 2, 0.5, x, y, 8.5);
    cairo_pattern_add_color_stop_rgb(lens, 0, 0.20, 0.30, 0.20);
    cairo_pattern_add_color_stop_rgb(lens, 0.6, 0.12, 0.21, 0.12);
    cairo_pattern_add_color_stop_rgb(lens, 1, 0.04, 0.07, 0.04);
    fillDisc(cr, lens, x, y, 8.5);
    // A small window reflection near the lens edge, outside the lamp's lit disc.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_save(cr);
    cairo_translate(cr, x - 4.5, y - 5.5);
    cairo_scale(cr, 2.4, 1.2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
}

// Photographic finish over everything: lens falloff towards the ends and a fine grain.
void finish(cairo_surface_t* s) {
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    oeqtool::Noise rnd(0x51A7E5u);
    for (int y = 0; y < H; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < W; ++x) {
            const double dx = (x - 900.0) / 1300.0, dy = (y - 100.0) / 420.0;
            const double fall = 1.0 - 0.22 * (dx * dx + dy * dy);
            const double grain = 2.2 * (rnd.white() + rnd.white()) / 2;
            uint32_t px = row[x], out = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const double v = ((px >> (8 * c)) & 0xFF) * fall + grain;
                out |= uint32_t(std::clamp(v, 0.0, 255.0) + 0.5) << (8 * c);
            }
            row[x] = out;
        }
    }
    cairo_surface_mark_dirty(s);
}

void paint(cairo_surface_t* s) {
    brushedMetal(s);
    cairo_t* cr = cairo_create(s);
    edges(cr);
    screw(cr, 22, 22, 0.35);
    screw(cr, W - 22, 22, 1.10);
    screw(cr, 22, H - 22, 0.80);
    screw(cr, W - 22, H - 22, 0.15);

    for (const oeqtool::FaceBox& r : oeqtool::faceplateRules()) rule(cr, r.x0, r.y0, r.x1, r.y1);
    for (int k = 0; k < KNOBS; ++k) {
        const bool isFreq = k == 3 || k == 6 || k == 9;
        knob(cr, OEQKNOB[k], BAND[bandOfKnob(k)], isFreq ? 7 : 11, isFreq);
    }
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < BUTTONS; ++i) buttonWell(cr, OEQBTN[i], pass == 0);
    for (int i = 0; i < BUTTONS; ++i) buttonCap(cr, OEQBTN[i]);
    lamp(cr, LAMP_X, LAMP_Y);

    // Every printed word, from the one list the tests check for size and clearance.
    for (const oeqtool::Legend& l : oeqtool::faceplateLegends()) oeqtool::drawLegend(cr, l);
    cairo_destroy(cr);
    finish(s);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OUT.jpg [OUT.png]\n", argc ? argv[0] : "oeq-faceplate");
        return 2;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, W, H);
    paint(s);
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<unsigned char> rgb(std::size_t(W) * H * 3);
    for (int y = 0; y < H; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + std::size_t(y) * stride);
        for (int x = 0; x < W; ++x) {
            unsigned char* o = &rgb[(std::size_t(y) * W + x) * 3];
            o[0] = (row[x] >> 16) & 0xFF, o[1] = (row[x] >> 8) & 0xFF, o[2] = row[x] & 0xFF;
        }
    }
    int ok = stbi_write_jpg(argv[1], W, H, 3, rgb.data(), 92);
    if (ok && argc == 3) ok = cairo_surface_write_to_png(s, argv[2]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the faceplate\n", argv[0]);
        return 1;
    }
    return 0;
}
