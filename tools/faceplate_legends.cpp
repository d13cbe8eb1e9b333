#include "tools/faceplate_legends.h"

#include "editor/draw.h"
#include "editor/gui.h"

#include <cairo.h>

#include <cmath>
#include <memory>

namespace oeqtool {
namespace {

using oeqgui::OEQBTN;
using oeqgui::OEQKNOB;

constexpr double DEG = M_PI / 180;

// Font sizes, faceplate units. The editor shows the faceplate at s = width / 2000, so a
// capital (0.73 of the size in "Sans") is 0.73 * size * s pixels high: 16.5 keeps the
// knob captions, scale marks and button labels above 4 pixels at 700 pixels wide, and 15
// keeps every other word above 7 pixels at the default 1400.
constexpr double CONTROL_SIZE = 16.5;
constexpr double SECTION_SIZE = 18;
constexpr double PRINT_SIZE = 15;
constexpr double TITLE_SIZE = 24;

const double PAINT[3] = {0.87, 0.87, 0.84}; // silk-screen legend paint

// A context on a small image surface, for measuring text as the picture draws it.
struct Measure {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
    cairo_t* cr = cairo_create(surface);
    Measure() = default;
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
    ~Measure() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

void selectFont(cairo_t* cr, const Legend& l) {
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL,
                           l.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, l.size);
}

// Spaced capitals: the x of each letter's origin, centred on l.x by the letters'
// advances plus l.gap between them.
std::vector<double> letterOrigins(cairo_t* cr, const Legend& l) {
    selectFont(cr, l);
    std::vector<double> pos;
    double total = 0;
    char one[2] = {0, 0};
    for (std::size_t i = 0; i < l.text.size(); ++i) {
        one[0] = l.text[i];
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        pos.push_back(total);
        total += e.x_advance + (i + 1 < l.text.size() ? l.gap : 0);
    }
    for (double& p : pos) p += l.x - total / 2;
    return pos;
}

Legend make(const char* text, double x, double y, double size, bool bold, int align,
            LegendKind kind, double alpha = 1) {
    return {text, x, y, size, bold, align, 0, alpha, kind};
}

Legend spaced(const char* text, double x, double y, double size, double gap, LegendKind kind) {
    return {text, x, y, size, true, cvw::CENTRE, gap, 0.95, kind};
}

// A scale mark outside a knob at angle a (clockwise from straight up), pushed out by its
// own size so that wide marks at the sides keep their distance from the dot ring.
Legend scaleMark(cairo_t* cr, const char* s, double x, double y, double a) {
    Legend l = make(s, 0, 0, CONTROL_SIZE, false, cvw::CENTRE, LegendKind::Scale);
    selectFont(cr, l);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    const double half = capitalHeight(l) / 2;
    const double r = 43 + 0.5 * e.width * std::abs(std::sin(a)) + half * std::abs(std::cos(a));
    l.x = x + r * std::sin(a);
    l.y = y - r * std::cos(a) + half;
    return l;
}

void knobLegends(cairo_t* cr, std::vector<Legend>& out) {
    static const char* const CAPTION[oeqgui::KNOBS] = {
        "GAIN", "GAIN", "Q", "FREQ", "GAIN", "Q", "FREQ kHz", "GAIN", "Q", "FREQ kHz", "GAIN"};
    // The frequency each sixth of a knob's travel gives, rounded (Hz for MID 1, kHz else).
    static const char* const FREQ_MARK[3][7] = {{"20", "30", "50", "120", "240", "600", "2k"},
                                                {".06", ".1", ".15", ".4", ".7", "2", "7"},
                                                {".25", ".4", ".6", "1.5", "3", "7.5", "25"}};
    for (int k = 0; k < oeqgui::KNOBS; ++k) {
        const oeqgui::KnobPlace& kn = OEQKNOB[k];
        out.push_back(spaced(CAPTION[k], kn.x, 76, CONTROL_SIZE, 1.2, LegendKind::KnobCaption));
        if (k == 3 || k == 6 || k == 9) {
            for (int i = 0; i < 7; ++i)
                out.push_back(
                    scaleMark(cr, FREQ_MARK[(k - 3) / 3][i], kn.x, kn.y, (-150 + 50 * i) * DEG));
        } else if (k == 2 || k == 5 || k == 8) {
            out.push_back(scaleMark(cr, "5 oct", kn.x, kn.y, -150 * DEG));
            out.push_back(scaleMark(cr, "1/3", kn.x, kn.y, 150 * DEG));
        } else {
            out.push_back(scaleMark(cr, "0", kn.x, kn.y, 0));
            out.push_back(scaleMark(cr, "\u2212", kn.x, kn.y, -150 * DEG));
            out.push_back(scaleMark(cr, "+", kn.x, kn.y, 150 * DEG));
        }
    }
}

// The band-frequency buttons: a caption over each pair (level with the knobs'), a label
// over each button, and two lines below the pair on what none and both select; the
// EQ ON button's label below it.
void buttonLegends(std::vector<Legend>& out) {
    const double lowX = (OEQBTN[0].x + OEQBTN[1].x) / 2;
    const double highX = (OEQBTN[2].x + OEQBTN[3].x) / 2;
    for (double x : {lowX, highX})
        out.push_back(spaced("FREQ", x, 76, CONTROL_SIZE, 1.2, LegendKind::KnobCaption));
    static const char* const LABEL[4] = {"60", "100", "12k", "8k"};
    for (int i = 0; i < 4; ++i)
        out.push_back(make(LABEL[i], OEQBTN[i].x, OEQBTN[i].y - OEQBTN[i].h / 2 - 10, CONTROL_SIZE,
                           true, cvw::CENTRE, LegendKind::Button));
    // Below the gain knobs' marks (which reach y 190), the high notes a little left of
    // the pair so the longer line keeps clear of the section's right rule.
    const double noteY[2] = {205, 223};
    const char* const LOW_NOTE[2] = {"none = 40 Hz", "both = 160 Hz"};
    const char* const HIGH_NOTE[2] = {"none = 20 kHz shelf", "both = 4 kHz"};
    for (int i = 0; i < 2; ++i) {
        out.push_back(make(LOW_NOTE[i], lowX, noteY[i], CONTROL_SIZE, false, cvw::CENTRE,
                           LegendKind::Button, 0.85));
        out.push_back(make(HIGH_NOTE[i], highX - 12, noteY[i], CONTROL_SIZE, false, cvw::CENTRE,
                           LegendKind::Button, 0.85));
    }
    out.push_back(
        make("IN", OEQBTN[4].x, 205, CONTROL_SIZE, true, cvw::CENTRE, LegendKind::Button, 0.85));
}

} // namespace

std::vector<FaceBox> faceplateRules() {
    std::vector<FaceBox> out;
    for (double x : SECTION_CUT) out.push_back({x, SECTION_RULE_Y0, x, SECTION_RULE_Y1});
    for (int i = 0; i + 1 < 7; ++i)
        out.push_back({SECTION_CUT[i] + 14, 46, SECTION_CUT[i + 1] - 14, 46});
    out.push_back({36, 90, 160, 90});
    const double endX = (SECTION_CUT[6] + oeqgui::PANEL_W - 14) / 2;
    out.push_back({endX - 50, 120, endX + 50, 120});
    return out;
}

std::vector<Legend> faceplateLegends() {
    Measure m;
    std::vector<Legend> out;
    // Title block, left of the first section: the name, then in small print the bands,
    // the circuit and the unit the equaliser is built after.
    out.push_back(make("ORVEL EQ", 36, 80, TITLE_SIZE, true, cvw::LEFT, LegendKind::Title));
    out.push_back(
        make("5-BAND STEREO", 36, 112, PRINT_SIZE, true, cvw::LEFT, LegendKind::SmallPrint, 0.9));
    const struct {
        const char* text;
        double y, alpha;
    } lines[] = {{"ACTIVE", 129, 0.85},       {"WIEN-ROBINSON", 145, 0.85},
                 {"BRIDGE", 161, 0.85},       {"after the", 182, 0.8},
                 {"brannic-audio", 198, 0.8}, {"Benchline BL340", 214, 0.8}};
    for (const auto& l : lines)
        out.push_back(
            make(l.text, 36, l.y, PRINT_SIZE, false, cvw::LEFT, LegendKind::SmallPrint, l.alpha));

    static const char* const SECTION[6] = {"LOW", "MID 1", "MID 2", "MID 3", "HIGH", "EQ ON"};
    for (int i = 0; i < 6; ++i)
        out.push_back(spaced(SECTION[i], (SECTION_CUT[i] + SECTION_CUT[i + 1]) / 2, 38,
                             SECTION_SIZE, 2.5, LegendKind::Section));
    knobLegends(m.cr, out);
    buttonLegends(out);

    // Right end, between the last section and the panel's edge.
    const double endX = (SECTION_CUT[6] + oeqgui::PANEL_W - 14) / 2;
    out.push_back(spaced("STEREO", endX, 110, SECTION_SIZE, 2.5, LegendKind::Section));
    out.push_back(make("one control set", endX, 142, PRINT_SIZE, false, cvw::CENTRE,
                       LegendKind::SmallPrint, 0.85));
    out.push_back(make("for both channels", endX, 159, PRINT_SIZE, false, cvw::CENTRE,
                       LegendKind::SmallPrint, 0.85));
    return out;
}

FaceBox legendInk(const Legend& l) {
    Measure m;
    selectFont(m.cr, l);
    cairo_text_extents_t e;
    cairo_text_extents(m.cr, l.text.c_str(), &e);
    const double y0 = l.y + e.y_bearing, y1 = y0 + e.height;
    if (l.gap > 0) {
        const std::vector<double> pos = letterOrigins(m.cr, l);
        if (pos.empty()) return {l.x, l.y, l.x, l.y};
        cairo_text_extents_t first, last;
        const char a[2] = {l.text.front(), 0}, b[2] = {l.text.back(), 0};
        cairo_text_extents(m.cr, a, &first);
        cairo_text_extents(m.cr, b, &last);
        return {pos.front() + first.x_bearing, y0, pos.back() + last.x_bearing + last.width, y1};
    }
    double x0 = l.x;
    if (l.align == cvw::CENTRE) x0 = l.x - e.width / 2;
    if (l.align == cvw::RIGHT) x0 = l.x - e.width;
    return {x0, y0, x0 + e.width, y1};
}

double capitalHeight(const Legend& l) {
    Measure m;
    selectFont(m.cr, l);
    cairo_text_extents_t e;
    cairo_text_extents(m.cr, "H", &e);
    return e.height;
}

void drawLegend(cairo_t* cr, const Legend& l) {
    // Shadow first, 0.6 right and 0.9 down, then the paint.
    for (int pass = 0; pass < 2; ++pass) {
        const double dx = pass ? 0 : 0.6, dy = pass ? 0 : 0.9;
        if (pass == 0)
            cairo_set_source_rgba(cr, 0, 0, 0, 0.55 * l.alpha);
        else
            cairo_set_source_rgba(cr, PAINT[0], PAINT[1], PAINT[2], 0.93 * l.alpha);
        if (l.gap <= 0) {
            cvw::text(cr, l.text.c_str(), l.x + dx, l.y + dy, l.size, l.bold, l.align);
            continue;
        }
        const std::vector<double> pos = letterOrigins(cr, l);
        char one[2] = {0, 0};
        for (std::size_t i = 0; i < pos.size(); ++i) {
            one[0] = l.text[i];
            cairo_move_to(cr, pos[i] + dx, l.y + dy);
            cairo_show_text(cr, one);
        }
    }
}

} // namespace oeqtool
