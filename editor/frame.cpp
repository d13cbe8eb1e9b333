// One complete editor frame: the faceplate with its live state, the control strip and
// the frequency-response graph. Every pixel is painted on each call; only the scaled
// faceplate and the fetched curves are kept between frames.
#include "editor/draw.h"
#include "editor/gui.h"
#include "editor/prefs.h"

#include "dsp/controls.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace oeqgui {
namespace {

using cvw::rgb;

constexpr double DEG = M_PI / 180;

// Graph geometry, graph units: 20 Hz .. 20 kHz over x 58 .. 1182, levels over y 260 .. 36.
constexpr double GX0 = 58, GX1 = 1182, GY_TOP = 36, GY_BOTTOM = 260;

double graphX(double f) {
    return GX0 + (GX1 - GX0) * std::log(f / 20) / std::log(1000.0);
}

struct Scale {
    double lo, hi;
    double y(double v) const { return GY_BOTTOM - (v - lo) * (GY_BOTTOM - GY_TOP) / (hi - lo); }
};

void disc(cairo_t* cr, double x, double y, double r) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);
}

double advance(cairo_t* cr, const char* s, double size, bool bold) {
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    return e.x_advance;
}

void addStops(cairo_pattern_t* p, std::initializer_list<std::initializer_list<double>> stops) {
    for (auto& s : stops) {
        const double* v = s.begin();
        cairo_pattern_add_color_stop_rgb(p, v[0], v[1], v[2], v[3]);
    }
}

// Fills (preserving the path when asked) with a pattern and releases it.
void fillWith(cairo_t* cr, cairo_pattern_t* p, bool preserve = false) {
    cairo_set_source(cr, p);
    preserve ? cairo_fill_preserve(cr) : cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// Points of a response curve: level i at 20 * 1000^(i / 159) Hz.
constexpr int CURVE_POINTS = 160;

// Path through the 160 graph points of curve c, levels clamped to the plot area. A
// curve with fewer points adds nothing, so its stroke draws nothing.
void curvePath(cairo_t* cr, const std::vector<double>& c, const Scale& sc) {
    if (c.size() < std::size_t(CURVE_POINTS)) return;
    for (int i = 0; i < CURVE_POINTS; ++i) {
        const double x = GX0 + (GX1 - GX0) * i / 159.0;
        const double y = std::clamp(sc.y(c[i]), GY_TOP, GY_BOTTOM);
        i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
}

// EQ ON lamp, faceplate units: lit with a green glow, or dark.
void drawLamp(cairo_t* cr, bool on) {
    if (on) {
        rgb(cr, 92, 255, 106);
        disc(cr, LAMP_X, LAMP_Y, 7);
        cairo_fill(cr);
        cairo_pattern_t* glow = cairo_pattern_create_radial(LAMP_X, LAMP_Y, 3, LAMP_X, LAMP_Y, 20);
        cairo_pattern_add_color_stop_rgba(glow, 0, 0.36, 1.0, 0.42, 0.5);
        cairo_pattern_add_color_stop_rgba(glow, 1, 0.36, 1.0, 0.42, 0);
        disc(cr, LAMP_X, LAMP_Y, 20);
        fillWith(cr, glow);
    } else {
        rgb(cr, 40, 70, 40);
        disc(cr, LAMP_X, LAMP_Y, 7);
        cairo_fill(cr);
    }
}

// Push buttons, faceplate units: a released one is the photograph's; a pressed one is
// drawn sunk. The hovered one gets an amber ring either way.
void drawButtons(cairo_t* cr, const Gui& g) {
    for (int i = 0; i < BUTTONS; ++i) {
        const ButtonPlace& b = OEQBTN[i];
        const double x0 = b.x - b.w / 2, y0 = b.y - b.h / 2;
        if (g.buttonPressed(i)) {
            rgb(cr, 44, 48, 56);
            cvw::rrect(cr, x0, y0, b.w, b.h, 4);
            cairo_fill(cr);
            rgb(cr, 164, 170, 180);
            cvw::rrect(cr, x0 + 3, y0 + 5, b.w - 6, b.h - 7, 3);
            cairo_fill(cr);
            rgb(cr, 242, 193, 78);
            cairo_set_line_width(cr, 2.5);
            cvw::rrect(cr, x0 + 1, y0 + 1, b.w - 2, b.h - 2, 4);
            cairo_stroke(cr);
        }
        if (g.hover == BUTTON_ITEM + i) {
            rgb(cr, 208, 154, 16);
            cairo_set_line_width(cr, 2);
            cvw::rrect(cr, x0 - 4, y0 - 4, b.w + 8, b.h + 8, 6);
            cairo_stroke(cr);
        }
    }
}

// Knob pointers, faceplate units: positions 0, 5, 10 point at -150, 0, +150 degrees
// (clockwise); the dragged or hovered knob gets an amber ring.
void drawKnobs(cairo_t* cr, const Gui& g) {
    for (int k = 0; k < KNOBS; ++k) {
        const KnobPlace& kn = OEQKNOB[k];
        cairo_save(cr);
        cairo_translate(cr, kn.x, kn.y);
        cairo_rotate(cr, (g.knobPos(k) * 30 - 150) * DEG);
        cairo_set_line_width(cr, 3.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        rgb(cr, 22, 24, 28);
        line(cr, 0, -0.08 * kn.r, 0, -0.66 * kn.r);
        cairo_restore(cr);
        if (g.drag == k || g.hover == k) {
            rgb(cr, 208, 154, 16);
            cairo_set_line_width(cr, 3);
            disc(cr, kn.x, kn.y, 1.1 * kn.r);
            cairo_stroke(cr);
        }
    }
}

// The stereo panel, faceplate units: the photograph's "STEREO" while the equaliser works
// on both channels; otherwise the part it works on, printed over it in the same style.
// The hovered panel gets an amber ring.
void drawChannelsPanel(cairo_t* cr, const Gui& g) {
    const StripArea& a = CHANNELS_AREA;
    const int mode = g.channels();
    if (mode != 0) {
        static const char* const LINE1[5] = {"", "mid (L+R)/2", "side (L-R)/2", "left only",
                                             "right only"};
        static const char* const LINE2[5] = {"", "side passes", "mid passes", "right passes",
                                             "left passes"};
        rgb(cr, 33, 34, 37);
        // Over the whole printed legend, clear of the screws.
        cvw::rrect(cr, a.x0 - 6, a.y0 + 2, a.x1 - a.x0 + 18, a.y1 - a.y0 - 4, 6);
        cairo_fill(cr);
        const double cx = (a.x0 + a.x1) / 2;
        rgb(cr, 242, 193, 78);
        cvw::text(cr, CHANNELS_NAME[mode], cx, 111, 19, true, cvw::CENTRE);
        rgb(cr, 196, 198, 204);
        // The second line one line height below the first, at whatever size the two
        // are shown (small windows draw them larger than the faceplate's print).
        cvw::text(cr, LINE1[mode], cx, 142, 15, false, cvw::CENTRE);
        cvw::text(cr, LINE2[mode], cx, 142 + 16 / 15.0 * cvw::shownSize(cr, 15), 15, false,
                  cvw::CENTRE);
    }
    if (g.hover == CHANNELS_ITEM) {
        rgb(cr, 208, 154, 16);
        cairo_set_line_width(cr, 2);
        cvw::rrect(cr, a.x0, a.y0, a.x1 - a.x0, a.y1 - a.y0, 8);
        cairo_stroke(cr);
    }
}

// The strip's captions, lower-panel units: the version, the band-list switch and the
// status line.
void drawCaptions(cairo_t* cr, const Gui& g, bool bands) {
    rgb(cr, 108, 112, 121);
    cvw::text(cr, "PLUGIN VERSION 1.7", 16, 20, 12, false, cvw::LEFT);
    const double listAdv = cvw::text(cr, "BAND LIST", 420, 20, 12, false, cvw::LEFT);
    if (bands)
        rgb(cr, 255, 217, 138);
    else
        rgb(cr, 141, 145, 154);
    cvw::text(cr, bands ? "ON" : "OFF", 420 + listAdv + 7, 20, 12, true, cvw::LEFT);
    g.drawAnalyserSwitch(cr);
    if (g.statusText) {
        const std::string st = g.statusText();
        rgb(cr, 141, 145, 154);
        cvw::text(cr, st.c_str(), 1184, 20, 12, false, cvw::RIGHT);
    }
}

// The range switch's fixed parts, lower-panel units: caption, slot, position dots (the
// selected one, r, lit) and the hexagon nut.
void drawRangeBody(cairo_t* cr, int r) {
    rgb(cr, 220, 222, 226);
    cvw::text(cr, "RANGE", 70, 40, 14, true, cvw::CENTRE);
    cvw::rrect(cr, 51, 52, 38, 72, 6);
    cairo_pattern_t* slot = cairo_pattern_create_linear(0, 52, 0, 124);
    addStops(slot, {{0, 0.17, 0.18, 0.2}, {1, 0.08, 0.085, 0.095}});
    fillWith(cr, slot, true);
    rgb(cr, 62, 65, 72);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    for (int i = 0; i < 3; ++i) {
        if (i == r)
            rgb(cr, 255, 217, 138);
        else
            rgb(cr, 80, 83, 90);
        disc(cr, 83, 61 + 27 * i, 2);
        cairo_fill(cr);
    }
    for (int k = 0; k < 6; ++k) {
        const double a = M_PI / 6 + k * M_PI / 3;
        const double x = 70 + 13 * std::cos(a), y = 88 + 13 * std::sin(a);
        k == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
    cairo_pattern_t* nut = cairo_pattern_create_linear(57, 75, 83, 101);
    addStops(nut, {{0, 0.9, 0.9, 0.91}, {0.5, 0.62, 0.63, 0.65}, {1, 0.38, 0.39, 0.41}});
    fillWith(cr, nut, true);
    rgb(cr, 43, 44, 48);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    rgb(cr, 27, 28, 31);
    disc(cr, 70, 88, 7.5);
    cairo_fill(cr);
}

// The range switch's lever for position r, lower-panel units: in the middle only the
// ball over the nut, at the ends a lever with its shadow pointing up (0) or down (2).
void drawRangeLever(cairo_t* cr, int r) {
    if (r == 1) {
        cairo_pattern_t* ball = cairo_pattern_create_radial(67, 85, 1, 70, 88, 10);
        addStops(ball, {{0, 1, 1, 1}, {0.6, 0.75, 0.76, 0.78}, {1, 0.42, 0.43, 0.45}});
        disc(cr, 70, 88, 9);
        fillWith(cr, ball);
        return;
    }
    const double d = r == 0 ? -1 : 1;
    const double tip = r == 0 ? 57 : 119;
    cairo_move_to(cr, 68, 88);
    cairo_line_to(cr, 76, tip + 3);
    cairo_line_to(cr, 82, tip + 3);
    cairo_line_to(cr, 75, 88);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_fill(cr);
    cairo_move_to(cr, 66.5, 88);
    cairo_line_to(cr, 64.5, tip);
    cairo_line_to(cr, 75.5, tip);
    cairo_line_to(cr, 73.5, 88);
    cairo_close_path(cr);
    cairo_pattern_t* lever = cairo_pattern_create_linear(64, 0, 76, 0);
    addStops(lever, {{0, 0.5, 0.51, 0.53}, {0.45, 0.97, 0.97, 0.98}, {1, 0.45, 0.46, 0.48}});
    fillWith(cr, lever);
    cairo_pattern_t* ball = cairo_pattern_create_radial(68, tip - 2 * d - 1, 1, 70, tip, 7.5);
    addStops(ball, {{0, 1, 1, 1}, {0.6, 0.78, 0.79, 0.81}, {1, 0.45, 0.46, 0.48}});
    disc(cr, 70, tip, 7);
    fillWith(cr, ball);
}

// The RANGE toggle switch at position r with its labels, lower-panel units.
void drawRangeSwitch(cairo_t* cr, int r) {
    drawRangeBody(cr, r);
    drawRangeLever(cr, r);
    static const char* const RANGE_LABEL[3] = {"+/-6 dB", "+/-12 dB", "+/-20 dB"};
    for (int i = 0; i < 3; ++i) {
        if (i == r)
            rgb(cr, 255, 217, 138);
        else
            rgb(cr, 141, 145, 154);
        cvw::text(cr, RANGE_LABEL[i], 94, 66 + 27 * i, 12.5, i == r, cvw::LEFT);
    }
    rgb(cr, 154, 158, 166);
    cvw::text(cr, "BL340 versions", 70, 144, 12, false, cvw::CENTRE);
}

// The detail of band list row j (0 low, 1..3 mid, 4 high) for the values p.
void bandDetail(int j, const double* p, char* detail, unsigned long size) {
    if (j == 0) {
        static const double LOW_HZ[4] = {40, 60, 100, 160};
        const long lp = std::lround(p[pid::LowFreq]);
        std::snprintf(detail, size, "bell %.0f Hz", LOW_HZ[lp <= 0 ? 0 : lp >= 3 ? 3 : lp]);
    } else if (j == 4) {
        static const char* const HIGH_F[4] = {"20 kHz", "12 kHz", "8 kHz", "4 kHz"};
        const long hp = std::lround(p[pid::HighFreq]);
        const int h = hp <= 0 ? 0 : hp >= 3 ? 3 : int(hp);
        std::snprintf(detail, size, "%s %s", HIGH_F[h], h == 0 ? "shelf" : "bell");
    } else {
        const int m = j - 1;
        const double F = oeq::midFreq(m, p[MID_FREQ_PARAMS[m]] / 10);
        const double x = std::clamp(p[MID_Q_PARAMS[m]] / 10, 0.0, 1.0);
        const double Q = 0.1824791693 * std::pow(23.66556721277227, x);
        const double oct = 2 * std::asinh(1 / (2 * Q)) / std::log(2.0);
        if (F >= 1000)
            std::snprintf(detail, size, "%.2f kHz, Q %.2f (%.1f oct)", F / 1000, Q, oct);
        else
            std::snprintf(detail, size, "%.0f Hz, Q %.2f (%.1f oct)", F, Q, oct);
    }
}

// The list of the five bands, lower-panel units: name, detail and gain per row, the
// details dim while the EQ is off.
void drawBandList(cairo_t* cr, const Gui& g, const double* p) {
    rgb(cr, 220, 222, 226);
    // The title says which part of the signal the bands work on.
    static const char* const TITLE[5] = {"BANDS", "BANDS  (mid only)", "BANDS  (side only)",
                                         "BANDS  (left only)", "BANDS  (right only)"};
    cvw::text(cr, TITLE[g.channels()], 250, 46, 13, true, cvw::LEFT);
    static const char* const ROW[5] = {"LOW", "MID 1", "MID 2", "MID 3", "HIGH"};
    for (int j = 0; j < 5; ++j) {
        const double y = 69 + 17 * j;
        char detail[80], gain[40];
        std::snprintf(gain, sizeof gain, "%+.1f dB",
                      oeq::gainDb(g.getParam(GAIN_PARAMS[j]) / 5, g.range()));
        bandDetail(j, p, detail, sizeof detail);
        rgb(cr, 154, 158, 166);
        cvw::text(cr, ROW[j], 250, y, 11.5, true, cvw::LEFT);
        if (eqOn(p[pid::EqOn]))
            rgb(cr, 207, 209, 214);
        else
            rgb(cr, 108, 112, 121);
        cvw::text(cr, detail, 310, y, 11.5, false, cvw::LEFT);
        cvw::text(cr, gain, 560, y, 11.5, true, cvw::RIGHT);
    }
}

// The OUTPUT knob at level db with its caption and value, lower-panel units; ringed
// while dragged or hovered.
void drawOutputKnob(cairo_t* cr, const Gui& g, double db) {
    char outText[40];
    outputLevelText(db, outText, sizeof outText);
    const double u = (db + 24) / 48;
    rgb(cr, 12, 12, 12);
    disc(cr, 1130, 72, 22);
    cairo_fill_preserve(cr);
    rgb(cr, 69, 71, 76);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, 1130, 72);
    cairo_rotate(cr, (u * 300 - 150) * DEG);
    rgb(cr, 242, 242, 238);
    cairo_set_line_width(cr, 4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    line(cr, 0, -6, 0, -19);
    cairo_restore(cr);
    if (g.drag == OUTPUT_ITEM || g.hover == OUTPUT_ITEM) {
        rgb(cr, 255, 211, 77);
        cairo_set_line_width(cr, 3);
        disc(cr, 1130, 72, 28);
        cairo_stroke(cr);
    }
    rgb(cr, 220, 222, 226);
    cvw::text(cr, "OUTPUT", 1130, 114, 13, true, cvw::CENTRE);
    rgb(cr, 207, 209, 214);
    cvw::text(cr, outText, 1130, 131, 12, false, cvw::CENTRE);
}

// The graph's level scale follows the gain range, so that a small move shows: -9..+9 dB
// in 3 dB lines at +/-6 (a dB is 12 graph units, 14 pixels at 1400 wide), -15..+15 in
// 5 dB lines at +/-12, -25..+15 in 5 dB lines at +/-20. It widens in line steps to keep
// 0.6 of a step (1.8 or 3 dB) around the curves, and its lines go twice as far apart
// while there would be more than twelve of them.
Scale graphScale(const std::vector<double>& now, const std::vector<double>& flat, int range,
                 double& step) {
    static const Scale BASE[3] = {{-9, 9}, {-15, 15}, {-25, 15}};
    static const double STEP[3] = {3, 5, 5};
    const int r = std::clamp(range, 0, 2);
    Scale sc = BASE[r];
    step = STEP[r];
    if (!now.empty()) {
        double m = 1e9, M = -1e9;
        for (const auto* c : {&now, &flat})
            for (double v : *c) m = std::min(m, v), M = std::max(M, v);
        const double margin = 0.6 * step;
        sc.lo = std::min(sc.lo, step * std::floor((m - margin) / step));
        sc.hi = std::max(sc.hi, step * std::ceil((M + margin) / step));
        while ((sc.hi - sc.lo) / step > 12) step *= 2;
    }
    return sc;
}

// The graph's grid, graph units: minor and labelled frequency lines, level lines with
// their labels, and the axis names.
void drawGrid(cairo_t* cr, const Scale& sc, double step) {
    cairo_set_line_width(cr, 1);
    rgb(cr, 35, 38, 43);
    for (double dec = 10; dec <= 10000; dec *= 10)
        for (int k = 1; k <= 9; ++k) {
            const double f = k * dec;
            if (f < 20) continue;
            if (f > 20000) break;
            line(cr, graphX(f), GY_TOP, graphX(f), GY_BOTTOM);
        }
    for (double v = sc.lo; v <= sc.hi + 1e-9; v += step) {
        const double y = sc.y(v);
        if (v == 0)
            rgb(cr, 90, 94, 102);
        else
            rgb(cr, 42, 45, 51);
        line(cr, GX0, y, GX1, y);
        char lab[16];
        if (v == 0)
            std::snprintf(lab, sizeof lab, "0");
        else
            std::snprintf(lab, sizeof lab, "%+.0f", v);
        rgb(cr, 154, 158, 166);
        cvw::text(cr, lab, 50, y + 4, 12, false, cvw::RIGHT);
    }
    static const double MAJOR_F[10] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    static const char* const MAJOR_L[10] = {"20", "50", "100", "200", "500",
                                            "1k", "2k", "5k",  "10k", "20k"};
    for (int i = 0; i < 10; ++i) {
        const double x = graphX(MAJOR_F[i]);
        rgb(cr, 58, 62, 70);
        line(cr, x, GY_TOP, x, GY_BOTTOM);
        rgb(cr, 154, 158, 166);
        cvw::text(cr, MAJOR_L[i], x, 277, 12, false, cvw::CENTRE);
    }
    rgb(cr, 154, 158, 166);
    cvw::text(cr, "Hz", 620, 294, 12, false, cvw::CENTRE);
    cairo_save(cr);
    cairo_translate(cr, 18, 148);
    cairo_rotate(cr, -M_PI / 2);
    cvw::text(cr, "dB", 0, 4, 12, false, cvw::CENTRE);
    cairo_restore(cr);
}

const double DASH[2] = {8, 6};

// The two response curves, graph units: the flat one dashed, the current one solid.
void drawCurves(cairo_t* cr, const std::vector<double>& now, const std::vector<double>& flat,
                const Scale& sc) {
    if (!flat.empty()) {
        rgb(cr, 141, 145, 154);
        cairo_set_line_width(cr, 2);
        cairo_set_dash(cr, DASH, 2, 0);
        curvePath(cr, flat, sc);
        cairo_stroke(cr);
        cairo_set_dash(cr, nullptr, 0, 0);
    }
    if (!now.empty()) {
        rgb(cr, 77, 163, 255);
        cairo_set_line_width(cr, 3);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        curvePath(cr, now, sc);
        cairo_stroke(cr);
    }
}

// The graph's legend, graph units, right-aligned against the plot's right edge.
void drawLegend(cairo_t* cr) {
    const double xr = 1182 - advance(cr, "flat (EQ off)", 12, false);
    const double xa = xr - 44 - advance(cr, "current setting", 12, false) - 40;
    rgb(cr, 77, 163, 255);
    cairo_set_line_width(cr, 3);
    line(cr, xa, 18, xa + 30, 18);
    rgb(cr, 200, 204, 212);
    cvw::text(cr, "current setting", xa + 38, 22, 12, false, cvw::LEFT);
    rgb(cr, 141, 145, 154);
    cairo_set_line_width(cr, 2);
    cairo_set_dash(cr, DASH, 2, 0);
    line(cr, xr - 38, 18, xr - 8, 18);
    cairo_set_dash(cr, nullptr, 0, 0);
    rgb(cr, 200, 204, 212);
    cvw::text(cr, "flat (EQ off)", xr, 22, 12, false, cvw::LEFT);
}

} // namespace

void Gui::drawTo(cairo_t* cr) {
    double p[FACEPLATE_PARAMS];
    for (int i = 0; i < FACEPLATE_PARAMS; ++i) p[i] = getParam(i);
    const double s = width / 2000.0;
    const double t = width / 1200.0;

    rgb(cr, 10, 10, 10);
    cairo_paint(cr);
    drawFaceplate(cr);
    cairo_save(cr);
    cairo_scale(cr, s, s);
    drawFaceplateState(cr, p);
    cairo_restore(cr);

    cairo_save(cr);
    cairo_translate(cr, 0, 240 * s);
    cairo_scale(cr, t, t);
    drawStrip(cr, p);
    refreshCurves(p);
    cairo_save(cr);
    cairo_translate(cr, 0, 150);
    drawGraph(cr, p);
    cairo_restore(cr);
    cairo_restore(cr);

    drawTip(cr);
}

void Gui::drawFaceplate(cairo_t* cr) {
    if (!panel) return;
    const double s = width / 2000.0;
    if (!scaledPanel || scaledFor != s) {
        scaledPanel.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(std::ceil(2000 * s)),
                                                     int(std::ceil(240 * s))));
        scaledFor = s;
        CairoPtr pc(cairo_create(scaledPanel.get()));
        cairo_scale(pc.get(), s, s);
        cairo_set_source_surface(pc.get(), panel.get(), 0, 0);
        cairo_rectangle(pc.get(), 0, 0, 2000, 240);
        cairo_fill(pc.get());
    }
    cairo_set_source_surface(cr, scaledPanel.get(), 0, 0);
    cairo_rectangle(cr, 0, 0, 2000 * s, 240 * s);
    cairo_fill(cr);
}

void Gui::drawFaceplateState(cairo_t* cr, const double* p) {
    drawLamp(cr, eqOn(p[pid::EqOn]));
    drawButtons(cr, *this);
    drawKnobs(cr, *this);
    drawChannelsPanel(cr, *this);
}

void Gui::drawStrip(cairo_t* cr, const double* p) {
    rgb(cr, 25, 27, 31);
    cairo_rectangle(cr, 0, 0, 1200, 150);
    cairo_fill(cr);
    rgb(cr, 42, 45, 51);
    cairo_rectangle(cr, 0, 0, 1200, 1);
    cairo_fill(cr);
    const bool bands = cvw::prefs()[cvw::PREF_BANDS] != 0;
    drawCaptions(cr, *this, bands);
    drawRangeSwitch(cr, range());
    if (bands) drawBandList(cr, *this, p);
    drawOutputKnob(cr, *this, p[pid::Output]);
}

void Gui::refreshCurves(const double* p) {
    char key[400];
    int n = 0;
    for (int i = 0; i < FACEPLATE_PARAMS && n < int(sizeof key); ++i)
        n += std::snprintf(key + n, sizeof key - n, "%.4g|", p[i]);
    if (fillCurves && curveKey != key) {
        fillCurves(curveNow, curveFlat);
        curveKey = key;
    }
}

void Gui::drawGraph(cairo_t* cr, const double* p) {
    rgb(cr, 20, 22, 26);
    cairo_rectangle(cr, 0, 0, 1200, 300);
    cairo_fill(cr);
    rgb(cr, 200, 204, 212);
    cvw::text(cr,
              eqOn(p[pid::EqOn]) ? "FREQUENCY RESPONSE  (all bands)"
                                 : "FREQUENCY RESPONSE  (EQ off: flat)",
              58, 22, 13, true, cvw::LEFT);
    double step;
    const Scale sc = graphScale(curveNow, curveFlat, range(), step);
    drawGrid(cr, sc, step);
    drawAnalyser(cr); // the spectrum, behind the curves
    drawCurves(cr, curveNow, curveFlat, sc);
    drawLegend(cr);
}

} // namespace oeqgui
