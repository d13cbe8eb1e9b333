// The spectrum analyser in the editor: its switch in the control strip, its tick (the
// tap drained, the transform) and its picture behind the response curves.
#include "editor/analyser.h"
#include "editor/draw.h"
#include "editor/gui.h"
#include "editor/prefs.h"

#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace oeqgui {
namespace {

// The switch's caption, lower-panel units (as BAND LIST's, 140 to the right).
constexpr double SWITCH_X = 560, SWITCH_Y = 20;
// Frames taken from the tap per call, and calls per tick at most (a slow host timer's
// worth at the highest rates: the tap is drained whole).
constexpr size_t CHUNK = 4096;
constexpr int MAX_CHUNKS = 256;
// Plot area of the graph, graph units.
constexpr double PLOT_TOP = 36, PLOT_BOTTOM = 260, PLOT_RIGHT = 1182;

double nowSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Graph y of a level in dBFS, on the right-hand scale, kept inside the plot.
double scaleY(double db) {
    const double v = std::clamp(db, SPECTRUM_BOTTOM_DB, SPECTRUM_TOP_DB);
    return PLOT_TOP + (SPECTRUM_TOP_DB - v) / (SPECTRUM_TOP_DB - SPECTRUM_BOTTOM_DB) *
                          (PLOT_BOTTOM - PLOT_TOP);
}

void outputFill(cairo_t* cr) {
    cvw::rgb(cr, 64, 200, 150, 0.3);
}
void outputEdge(cairo_t* cr) {
    cvw::rgb(cr, 64, 200, 150, 0.75);
}
void inputLine(cairo_t* cr) {
    cvw::rgb(cr, 236, 190, 100, 0.85);
}

// The scale on the right edge and the legend beside the title, graph units.
void drawScale(cairo_t* cr) {
    cairo_set_line_width(cr, 1);
    for (int db = 0; db >= SPECTRUM_BOTTOM_DB; db -= 12) {
        const double y = scaleY(db);
        cvw::rgb(cr, 154, 158, 166);
        cairo_move_to(cr, PLOT_RIGHT, y);
        cairo_line_to(cr, PLOT_RIGHT + 6, y);
        cairo_stroke(cr);
        if (db % 24 != 0) continue;
        char label[8];
        std::snprintf(label, sizeof label, "%d", db);
        cvw::text(cr, label, PLOT_RIGHT - 4, y + (db == 0 ? 10 : 4), 10, false, cvw::RIGHT);
    }
    cvw::text(cr, "dBFS", PLOT_RIGHT, PLOT_TOP - 5, 10, false, cvw::RIGHT);

    outputFill(cr);
    cairo_rectangle(cr, 470, 12, 26, 11);
    cairo_fill_preserve(cr);
    outputEdge(cr);
    cairo_stroke(cr);
    cvw::rgb(cr, 200, 204, 212);
    cvw::text(cr, "output spectrum", 504, 22, 12, false, cvw::LEFT);
    inputLine(cr);
    cairo_set_line_width(cr, 1.5);
    cairo_move_to(cr, 630, 18);
    cairo_line_to(cr, 656, 18);
    cairo_stroke(cr);
    cvw::rgb(cr, 200, 204, 212);
    cvw::text(cr, "input spectrum", 664, 22, 12, false, cvw::LEFT);
}

// Window y of a level for a window `width` pixels wide.
struct Rows {
    double top, scale; // window y of graph y 0, pixels per graph unit
    double y(double db) const { return top + scale * scaleY(db); }
};

// Premultiplied ARGB of a colour with alpha a.
constexpr uint32_t argb(int r, int g, int b, double a) {
    return uint32_t(a * 255 + 0.5) << 24 | uint32_t(r * a + 0.5) << 16 |
           uint32_t(g * a + 0.5) << 8 | uint32_t(b * a + 0.5);
}
constexpr uint32_t FILL = argb(64, 200, 150, 0.3), EDGE = argb(64, 200, 150, 0.75),
                   INPUT = argb(236, 190, 100, 0.85);

// In each column the rows from its own level to its left neighbour's, so the line
// drawn through one level per column is connected.
void columnLine(uint32_t* px, int stride, const std::vector<int>& rows, uint32_t colour) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const int y = rows[i], prev = i > 0 ? rows[i - 1] : y;
        for (int r = std::min(y, prev); r <= std::max(y, prev); ++r)
            px[size_t(r) * size_t(stride) + i] = colour;
    }
}

// The output's spectrum filled from the bottom of the scale and the input's as a line,
// one level per pixel column, in window pixels: painted into the analyser's own
// picture, row by row, then laid over the graph in one composite.
void drawLevels(cairo_t* cr, Analyser& a, const Rows& rows) {
    const std::vector<float>& out = a.outLevels();
    const std::vector<float>& in = a.inLevels();
    const int n = int(std::min(out.size(), in.size()));
    const int top = int(std::lround(rows.y(SPECTRUM_TOP_DB)));
    const int h = int(std::lround(rows.y(SPECTRUM_BOTTOM_DB))) - top + 1;
    if (n <= 0 || h <= 0) return;
    std::vector<uint32_t>& px = a.picture;
    // Rebuilt only when the levels or the size changed since it was last drawn.
    if (a.pictureVersion != a.version() || a.pictureColumns != n || a.pictureRows != h) {
        a.pictureVersion = ~uint64_t(0); // invalid until complete
        std::vector<int> yOut(static_cast<size_t>(n)), yIn(static_cast<size_t>(n));
        for (size_t i = 0; i < size_t(n); ++i) {
            yOut[i] = std::clamp(int(std::lround(rows.y(out[i]))) - top, 0, h - 1);
            yIn[i] = std::clamp(int(std::lround(rows.y(in[i]))) - top, 0, h - 1);
        }
        px.resize(size_t(n) * size_t(h));
        for (int r = 0; r < h; ++r) {
            uint32_t* row = px.data() + size_t(r) * size_t(n);
            for (int i = 0; i < n; ++i) row[i] = FILL & -uint32_t(r > yOut[size_t(i)]);
        }
        columnLine(px.data(), n, yOut, EDGE);
        columnLine(px.data(), n, yIn, INPUT);
        a.pictureVersion = a.version();
        a.pictureColumns = n;
        a.pictureRows = h;
    }
    const SurfacePtr img(cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(px.data()), CAIRO_FORMAT_ARGB32, n, h, n * 4));
    cairo_set_source_surface(cr, img.get(), a.columns().first, top);
    cairo_rectangle(cr, a.columns().first, top, n, h);
    cairo_fill(cr);
}

void freeAnalyser(Analyser* a) {
    delete a;
}

} // namespace

void Gui::drawAnalyserSwitch(cairo_t* cr) const {
    const bool on = cvw::prefs()[cvw::PREF_ANALYSER] != 0;
    cvw::rgb(cr, 108, 112, 121);
    const double adv = cvw::text(cr, "ANALYSER", SWITCH_X, SWITCH_Y, 12, false, cvw::LEFT);
    if (on)
        cvw::rgb(cr, 255, 217, 138);
    else
        cvw::rgb(cr, 141, 145, 154);
    cvw::text(cr, on ? "ON" : "OFF", SWITCH_X + adv + 7, SWITCH_Y, 12, true, cvw::LEFT);
}

bool Gui::clickAnalyser(double x, double y) {
    if (!ANALYSER_AREA.contains(x, y)) return false;
    unsigned char* f = cvw::prefs();
    f[cvw::PREF_ANALYSER] = !f[cvw::PREF_ANALYSER];
    cvw::prefSave();
    return true;
}

bool Gui::tickAnalyser() {
    if (!readTap) return false;
    double rate = 0;
    bool gap = false;
    if (!cvw::prefs()[cvw::PREF_ANALYSER]) {
        if (!analyser) return false;
        readTap(false, nullptr, nullptr, 0, rate, gap);
        analyser.reset();
        return true;
    }
    if (!analyser) {
        analyser = std::unique_ptr<Analyser, void (*)(Analyser*)>(new Analyser(), freeAnalyser);
        analyserT = 0;
    }
    tapIn.resize(CHUNK);
    tapOut.resize(CHUNK);
    for (int i = 0; i < MAX_CHUNKS; ++i) {
        gap = false;
        const size_t n = readTap(true, tapIn.data(), tapOut.data(), CHUNK, rate, gap);
        analyser->setRate(rate);
        if (gap) analyser->gap(); // no window may span frames the tap lost
        analyser->push(tapIn.data(), tapOut.data(), n);
        if (n < CHUNK) break;
    }
    const double now = nowSeconds();
    const double dt = analyserT > 0 ? std::min(1.0, now - analyserT) : 0;
    analyserT = now;
    return analyser->tick(dt, width);
}

void Gui::drawAnalyser(cairo_t* cr) {
    if (!cvw::prefs()[cvw::PREF_ANALYSER]) return;
    drawScale(cr);
    if (!analyser) return;
    const double s = width / 2000.0, t = width / 1200.0;
    cairo_save(cr);
    cairo_identity_matrix(cr); // the columns are window pixels
    drawLevels(cr, *analyser, Rows{240 * s + 150 * t, t});
    cairo_restore(cr);
}

} // namespace oeqgui
