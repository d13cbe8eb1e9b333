// Editor frames drawn into image surfaces, checked by the pixels where a fault would
// show: colours of the live state, knob pointer angles, graph lines and the curve's
// place, the band list, at several window widths.
#include "editor/draw.h"
#include "editor/gui.h"
#include "editor/panel.h"
#include "editor/prefs.h"

#include "dsp/curves.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace oeqgui;

namespace {

struct Px {
    int r, g, b;
    double lum() const { return 0.299 * r + 0.587 * g + 0.114 * b; }
};

int dist(Px p, Px q) {
    return std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
}

std::ostream& operator<<(std::ostream& o, Px p) {
    return o << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

const Px FRAME{10, 10, 10}, LAMP_ON{92, 255, 106}, LAMP_OFF{40, 70, 40}, CAP{164, 170, 180},
    ACCENT{255, 217, 138}, ZERO_LINE{90, 94, 102}, RULE{42, 45, 51}, GRAPH{20, 22, 26},
    STRIP{25, 27, 31}, HEADING{220, 222, 226}, TIP_FILL{14, 15, 18};

// The parameter defaults: gains 0, Q and frequency knobs 5, EQ on, range +/-12 dB.
void defaults(double* v) {
    for (int i = 0; i < NUM_PARAMS; ++i) v[i] = 0;
    for (int id : {3, 4, 6, 7, 9, 10}) v[id] = 5;
    v[13] = 1;
    v[14] = 1;
}

// The plugin's setting for the values a test uses (gains, switches, EQ on).
oeq::Setting settingOf(const double* v) {
    oeq::Setting s;
    const int gains[5] = {0, 2, 5, 8, 11};
    for (int i = 0; i < 5; ++i) s.gain[i] = v[gains[i]] / 5;
    for (int m = 0; m < 3; ++m) s.q[m] = v[3 + 3 * m] / 10, s.freq[m] = v[4 + 3 * m] / 10;
    s.low = int(std::lround(v[1]));
    s.high = int(std::lround(v[12]));
    s.range = int(std::lround(v[14]));
    s.on = v[13] > 0.5;
    return s;
}

class Frame {
public:
    double v[NUM_PARAMS];
    Gui g;
    int fetches = 0;

    explicit Frame(int width, int height = 0) {
        defaults(v);
        g.width = width;
        g.height = height ? height : width * 990 / 2000;
        g.panel.reset(cairo_surface_reference(sharedPanel()));
        g.getParam = [this](int id) { return v[id]; };
        g.setParam = [this](int id, double x) { v[id] = x; };
        g.fillCurves = [this](std::vector<double>& now, std::vector<double>& flat) {
            ++fetches;
            oeq::curves(settingOf(v), now, flat);
        };
        s_ = width / 2000.0;
        t_ = width / 1200.0;
    }
    ~Frame() {
        if (surf_) cairo_surface_destroy(surf_);
    }

    void draw() {
        if (surf_) cairo_surface_destroy(surf_);
        surf_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.width, g.height);
        cairo_t* cr = cairo_create(surf_);
        g.drawTo(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surf_);
    }

    // The pixel containing window point (x, y).
    Px at(double x, double y) const {
        const int ix = int(std::floor(x)), iy = int(std::floor(y));
        const unsigned char* d = cairo_image_surface_get_data(surf_);
        const uint32_t p = reinterpret_cast<const uint32_t*>(
            d + std::size_t(iy) * cairo_image_surface_get_stride(surf_))[ix];
        return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    }
    Px face(double x, double y) const { return at(x * s_, y * s_); }
    double lowerY(double y) const { return 240 * s_ + y * t_; }
    Px lower(double x, double y) const { return at(x * t_, lowerY(y)); }

    // Window row where a horizontal line drawn in colour c crosses window column x,
    // as the centroid of how close the pixels of rows y0..y1 come to c.
    double lineRow(double x, double y0, double y1, Px c, Px bg) const {
        double sum = 0, weight = 0;
        for (int y = int(y0); y <= int(y1); ++y) {
            const Px p = at(x, y);
            const double w = std::max(0, dist(p, bg) - dist(p, c) + 40);
            sum += w * (y + 0.5);
            weight += w;
        }
        return weight > 0 ? sum / weight : -1;
    }
    // Pixels of the lower-panel box within tol of colour c.
    int count(double x0, double y0, double x1, double y1, Px c, int tol) const {
        int n = 0;
        for (double y = lowerY(y0); y < lowerY(y1); ++y)
            for (double x = x0 * t_; x < x1 * t_; ++x) n += dist(at(x, y), c) <= tol;
        return n;
    }

    // How amber the faceplate point (x, y) looks: the largest red-minus-blue of the
    // pixels around it (thin rings cover pixels only partly at small widths).
    int amber(double x, double y) const {
        int best = -255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const Px p = at(x * s_ + dx, y * s_ + dy);
                best = std::max(best, p.r - p.b);
            }
        return best;
    }

    // The bounding box (inclusive) of the pixels that differ from frame o's, and their count.
    struct Box {
        int x0, y0, x1, y1, n;
    };
    Box diff(const Frame& o) const {
        Box b{g.width, g.height, -1, -1, 0};
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                if (dist(at(x, y), o.at(x, y)) != 0) {
                    b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x), std::max(b.y1, y),
                         b.n + 1};
                }
        return b;
    }
    // Pixels of the window box x0..x1, y0..y1 (inclusive) that pass test.
    template <class F> int countWhere(const Box& b, F test) const {
        int n = 0;
        for (int y = b.y0; y <= b.y1; ++y)
            for (int x = b.x0; x <= b.x1; ++x) n += test(at(x, y));
        return n;
    }

    double s() const { return s_; }
    double t() const { return t_; }

private:
    static cairo_surface_t* sharedPanel() {
        static cairo_surface_t* p = decodePanel().release();
        return p;
    }
    cairo_surface_t* surf_ = nullptr;
    double s_, t_;
};

// A configuration folder without a preferences file: the flags live in memory.
void useEmptyConfigFolder() {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/oeq-frame-XXXXXX";
        return std::string(mkdtemp(tmpl) ? tmpl : "");
    }();
    ASSERT_FALSE(dir.empty());
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
}

class FrameAtWidth : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { useEmptyConfigFolder(); }
    void SetUp() override { cvw::prefs()[cvw::PREF_BANDS] = 1; }
};

TEST_P(FrameAtWidth, LampFollowsEqOn) {
    Frame f(GetParam());
    f.draw();
    EXPECT_LE(dist(f.face(LAMP_X, LAMP_Y), LAMP_ON), 2) << f.face(LAMP_X, LAMP_Y);
    f.v[13] = 0;
    f.draw();
    EXPECT_LE(dist(f.face(LAMP_X, LAMP_Y), LAMP_OFF), 1) << f.face(LAMP_X, LAMP_Y);
}

TEST_P(FrameAtWidth, PressedButtonsShowCapAndEdge) {
    Frame f(GetParam());
    // Low position 3: both low buttons; high position 2: the 8 kHz button (row 3); EQ on.
    f.v[1] = 3;
    f.v[12] = 2;
    f.draw();
    const bool pressed[5] = {true, true, false, true, true};
    for (int i = 0; i < BUTTONS; ++i) {
        const ButtonPlace& b = OEQBTN[i];
        const Px cap = f.face(b.x, b.y + 1.5);
        const Px edge = f.face(b.x, b.y - b.h / 2 + 1);
        if (pressed[i]) {
            EXPECT_LE(dist(cap, CAP), 2) << "button " << i << " cap " << cap;
            EXPECT_GT(edge.r - edge.b, 90) << "button " << i << " edge " << edge;
        } else {
            EXPECT_GT(dist(cap, CAP), 2) << "button " << i << " cap " << cap;
            EXPECT_LT(edge.r - edge.b, 40) << "button " << i << " edge " << edge;
        }
    }
    // EQ off releases the EQ ON button.
    f.v[13] = 0;
    f.draw();
    EXPECT_LT(f.face(OEQBTN[4].x, OEQBTN[4].y - OEQBTN[4].h / 2 + 1).r -
                  f.face(OEQBTN[4].x, OEQBTN[4].y - OEQBTN[4].h / 2 + 1).b,
              40);
}

TEST_P(FrameAtWidth, KnobPointersPointAtTheirPositions) {
    // MID 2 GAIN (knob 4, parameter 5) at positions 0, 2.5, 5 and 10: -150, -75, 0 and
    // +150 degrees, clockwise from straight up. Pixels along the expected line are dark;
    // the same pixels with the knob turned a quarter away show the cap.
    const KnobPlace& k = OEQKNOB[4];
    for (double pos : {0.0, 2.5, 5.0, 10.0}) {
        Frame on(GetParam()), off(GetParam());
        on.v[5] = pos - 5;
        off.v[5] = (pos < 5 ? pos + 3 : pos - 3) - 5;
        on.draw();
        off.draw();
        const double a = (pos * 30 - 150) * M_PI / 180;
        for (double rr : {0.3, 0.45, 0.58}) {
            const double x = k.x + rr * k.r * std::sin(a), y = k.y - rr * k.r * std::cos(a);
            const Px p = on.face(x, y), q = off.face(x, y);
            EXPECT_LT(p.lum(), q.lum() - 30) << "pos " << pos << " r " << rr << ": " << p << q;
            EXPECT_LT(p.lum(), 90) << "pos " << pos << " r " << rr << ": " << p;
        }
    }
}

TEST_P(FrameAtWidth, HoverRingsAndPressedButtonUnderThePointer) {
    Frame f(GetParam());
    f.v[1] = 1; // LOW 60 Hz pressed
    f.g.hover = 40;
    f.draw();
    const ButtonPlace& b = OEQBTN[0];
    EXPECT_LE(dist(f.face(b.x, b.y + 1.5), CAP), 2);
    EXPECT_GT(f.amber(b.x, b.y - b.h / 2 - 4), 70);
    const KnobPlace& k = OEQKNOB[4];
    EXPECT_LT(f.amber(k.x + 1.1 * k.r, k.y), 30);
    f.g.hover = 4;
    f.draw();
    EXPECT_GT(f.amber(k.x + 1.1 * k.r, k.y), 70);
    EXPECT_LT(f.amber(b.x, b.y - b.h / 2 - 4), 30);
}

TEST_P(FrameAtWidth, GraphZeroLineAndCurvePoint) {
    // No curves: at +/-12 the scale -15..+15 dB, the 0 dB line at graph y 148.
    Frame f(GetParam());
    f.g.fillCurves = nullptr;
    f.draw();
    const double gx = 58 + 1124 * std::log(35.0 / 20) / std::log(1000.0); // between grid lines
    EXPECT_NEAR(f.lineRow(gx * f.t(), f.lowerY(150 + 140), f.lowerY(150 + 156), ZERO_LINE, GRAPH),
                f.lowerY(150 + 148), 0.6);

    // Only the low band at +12 dB (40 Hz): the curve peaks at point 16 (40.1 Hz) with
    // 12 dB, drawn at Y(12) = 260 - 27 * 224 / 30 on the scale -15..+15.
    Frame c(GetParam());
    c.v[0] = 5;
    c.draw();
    const double x16 = (58 + 1124 * 16 / 159.0) * c.t();
    const double y12 = c.lowerY(150 + 260 - (12 + 15) * 224 / 30.0);
    const Px CURVE{77, 163, 255};
    EXPECT_NEAR(c.lineRow(x16, y12 - 8 * c.t(), y12 + 8 * c.t(), CURVE, GRAPH), y12, 0.6);
}

TEST_P(FrameAtWidth, SelectedRangeLabelInAccent) {
    for (int r = 0; r < 3; ++r) {
        Frame f(GetParam());
        f.v[14] = r;
        f.draw();
        for (int i = 0; i < 3; ++i) {
            const double base = 66 + 27 * i;
            const int accent = f.count(94, base - 11, 160, base + 2, ACCENT, 25);
            if (i == r)
                EXPECT_GT(accent, 4) << "range " << r << " label " << i;
            else
                EXPECT_EQ(accent, 0) << "range " << r << " label " << i;
        }
        // The selected dot beside the slot.
        EXPECT_LE(dist(f.lower(83, 61 + 27 * r), ACCENT), 30);
    }
}

TEST_P(FrameAtWidth, BandListShownAndHidden) {
    Frame f(GetParam());
    f.draw();
    EXPECT_GT(f.count(250, 34, 300, 47, HEADING, 30), 4); // "BANDS"
    cvw::prefs()[cvw::PREF_BANDS] = 0;
    f.draw();
    EXPECT_EQ(f.count(240, 30, 570, 150, STRIP, 0), f.count(240, 30, 570, 150, STRIP, 255))
        << "some band list pixel left";
}

INSTANTIATE_TEST_SUITE_P(Widths, FrameAtWidth, ::testing::Values(1000, 1400, 3000));

class Tip : public ::testing::Test {
protected:
    static void SetUpTestSuite() { useEmptyConfigFolder(); }
    void SetUp() override { cvw::prefs()[cvw::PREF_TIPS] = 1; }
};

// A frame with the pointer on item (tipOn as given) and one with the same state and
// tipOn clear; returns where they differ: the tip.
Frame::Box tipBox(int width, int item, bool dragged = false) {
    Frame with(width), without(width);
    for (Frame* f : {&with, &without}) {
        (dragged ? f->g.drag : f->g.hover) = item;
        f->g.tipOn = f == &with;
        f->draw();
    }
    return with.diff(without);
}

TEST_F(Tip, AboveTheHoveredKnobOnlyWhileTipOn) {
    for (int w : {700, 1400, 2600}) {
        SCOPED_TRACE(w);
        const KnobPlace& k = OEQKNOB[4];
        Frame plain(w), hovered(w), tip(w), nothing(w);
        hovered.g.hover = tip.g.hover = 4;
        tip.g.tipOn = true;
        nothing.g.tipOn = true; // due, but for no item
        for (Frame* f : {&plain, &hovered, &tip, &nothing}) f->draw();
        const double s = plain.s();

        // tipOn clear: the hover ring is all that changes; no item: nothing changes.
        const Frame::Box ring = hovered.diff(plain);
        EXPECT_GE(ring.x0, (k.x - 1.2 * k.r) * s - 1);
        EXPECT_LE(ring.x1, (k.x + 1.2 * k.r) * s + 1);
        EXPECT_EQ(nothing.diff(plain).n, 0);

        // tipOn: a dark box with light text above the ring, centred on the knob.
        const Frame::Box b = tip.diff(hovered);
        ASSERT_GT(b.n, 0);
        EXPECT_LT(b.y1, (k.y - 1.1 * k.r) * s);
        EXPECT_NEAR((b.x0 + b.x1 + 1) / 2.0, k.x * s, 2);
        const int area = (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1);
        EXPECT_GT(tip.countWhere(b, [](Px p) { return dist(p, TIP_FILL) == 0; }), area / 2);
        EXPECT_GT(tip.countWhere(b, [](Px p) { return p.lum() > 180; }), 20);
    }
}

TEST_F(Tip, OfTheDraggedKnobWinsOverTheHover) {
    Frame with(1400), without(1400);
    for (Frame* f : {&with, &without}) {
        f->g.drag = 0;
        f->g.hover = 10;
        f->g.tipOn = f == &with;
        f->draw();
    }
    const Frame::Box b = with.diff(without);
    const double s = with.s();
    ASSERT_GT(b.n, 0);
    // Over LOW GAIN (kept inside the window's left edge), far from HIGH GAIN.
    EXPECT_LE(b.x0, OEQKNOB[0].x * s);
    EXPECT_GE(b.x1, OEQKNOB[0].x * s);
    EXPECT_LT(b.x1, OEQKNOB[10].x * s);
    EXPECT_LT(b.y1, (OEQKNOB[0].y - 1.1 * OEQKNOB[0].r) * s);
}

// Where a tip must not go, window pixels (x0, y0, x1, y1): every knob and button with its
// hover ring (which holds its pointer, cap or pressed look), the lamp, the output knob
// with its ring, and the strip's band-list and range switches.
std::vector<std::array<double, 4>> controlBoxes(int width) {
    const double s = width / 2000.0, t = width / 1200.0, top = 240 * s;
    std::vector<std::array<double, 4>> out;
    for (const KnobPlace& k : OEQKNOB) {
        const double r = 1.1 * k.r + 1.5;
        out.push_back({(k.x - r) * s, (k.y - r) * s, (k.x + r) * s, (k.y + r) * s});
    }
    for (const ButtonPlace& b : OEQBTN) {
        const double hx = b.w / 2 + 5, hy = b.h / 2 + 5;
        out.push_back({(b.x - hx) * s, (b.y - hy) * s, (b.x + hx) * s, (b.y + hy) * s});
    }
    out.push_back(
        {(LAMP_X - 12.5) * s, (LAMP_Y - 12.5) * s, (LAMP_X + 12.5) * s, (LAMP_Y + 12.5) * s});
    out.push_back({1100.5 * t, top + 42.5 * t, 1159.5 * t, top + 101.5 * t});
    out.push_back({414 * t, top + 5 * t, 531 * t, top + 27 * t});
    out.push_back({38 * t, top + 26 * t, 166 * t, top + 148 * t});
    return out;
}

TEST_F(Tip, HidesNoControlAndStaysInsideTheWindow) {
    std::vector<int> items;
    for (int k = 0; k < KNOBS; ++k) items.push_back(k);
    for (int b = 0; b < BUTTONS; ++b) items.push_back(BUTTON_ITEM + b);
    items.push_back(OUTPUT_ITEM);
    for (int w : {700, 1400, 2600}) {
        const int h = w * 990 / 2000;
        const auto controls = controlBoxes(w);
        for (int item : items)
            // The dragged item's tip goes where its hovered tip goes: one knob suffices.
            for (bool dragged : {false, true}) {
                if (dragged && item != 5) continue;
                SCOPED_TRACE(std::to_string(w) + " px, item " + std::to_string(item) +
                             (dragged ? ", dragged" : ", hovered"));
                const Frame::Box b = tipBox(w, item, dragged);
                ASSERT_GT(b.n, 0);
                // The 1-pixel border on every side is inside, with room to spare.
                EXPECT_GE(b.x0, 2);
                EXPECT_LE(b.x1, w - 3);
                EXPECT_GE(b.y0, 2);
                EXPECT_LE(b.y1, h - 3);
                // Pixel columns x0..x1 and rows y0..y1 against the controls' extents.
                for (const auto& c : controls)
                    EXPECT_FALSE(b.x0 < c[2] && c[0] < b.x1 + 1 && b.y0 < c[3] && c[1] < b.y1 + 1)
                        << "tip " << b.x0 << ", " << b.y0 << " - " << b.x1 << ", " << b.y1
                        << " covers " << c[0] << ", " << c[1] << " - " << c[2] << ", " << c[3];
            }
    }
}

TEST_F(Tip, OfTheOutputKnobLevelWithItOnItsLeft) {
    for (int w : {700, 1400, 2600}) {
        SCOPED_TRACE(w);
        const Frame::Box b = tipBox(w, OUTPUT_ITEM);
        const double t = w / 1200.0, y = 240 * w / 2000.0 + 72 * t;
        ASSERT_GT(b.n, 0);
        EXPECT_LT(b.x1, (1130 - 28) * t);
        EXPECT_LT(b.y0, y);
        EXPECT_GT(b.y1, y);
    }
}

TEST(Frame, TallWindowShowsFrameColourBelowTheGraph) {
    Frame f(1000, 600); // the layout needs 495
    f.draw();
    EXPECT_EQ(dist(f.at(500, 590), FRAME), 0);
    EXPECT_EQ(dist(f.at(10, 496), FRAME), 0);
}

TEST(Frame, GridLinesInTheirColoursAtTwiceScale) {
    // At width 2400 a graph unit is 2 pixels, so a 1-unit line covers two whole rows.
    Frame f(2400);
    f.v[14] = 2;
    f.g.fillCurves = nullptr;
    f.draw();
    const double gx = (58 + 1124 * std::log(35.0 / 20) / std::log(1000.0)) * f.t();
    auto rowOf = [&](double v) { return f.lowerY(150 + 260 - (v + 25) * 224 / 40); };
    EXPECT_EQ(dist(f.at(gx, rowOf(0)), ZERO_LINE), 0);
    EXPECT_EQ(dist(f.at(gx, rowOf(-10)), RULE), 0);
    EXPECT_EQ(dist(f.at(gx, rowOf(-12.5)), GRAPH), 0);
}

TEST(Frame, CurvesFetchedOncePerSettingAndPanelScaledOncePerWidth) {
    Frame f(1400);
    f.draw();
    f.draw();
    EXPECT_EQ(f.fetches, 1);
    cairo_surface_t* scaled = f.g.scaledPanel.get();
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(scaled), 1400);
    EXPECT_EQ(cairo_image_surface_get_height(scaled), 168);
    f.v[15] = 3; // output level: part of the key too
    f.draw();
    EXPECT_EQ(f.fetches, 2);
    EXPECT_EQ(f.g.scaledPanel.get(), scaled);
    f.g.width = 1000;
    f.draw();
    EXPECT_EQ(f.g.scaledFor, 0.5);
    EXPECT_EQ(cairo_image_surface_get_width(f.g.scaledPanel.get()), 1000);
}

TEST(Frame, LargeCurveWidensTheScale) {
    // A curve reaching +40 dB and none below -22 dB: hi 45, span 70, 10 dB steps from
    // -25, so lines at -25, -15, ..., +45 and no 0 dB line.
    Frame f(2400);
    f.v[14] = 2;
    f.g.fillCurves = [](std::vector<double>& now, std::vector<double>& flat) {
        now.assign(160, -22.0);
        now[80] = 40;
        flat.assign(160, 0.0);
    };
    f.draw();
    const double gx = (58 + 1124 * std::log(35.0 / 20) / std::log(1000.0)) * f.t();
    auto rowOf = [&](double v) { return f.lowerY(150 + 260 - (v + 25) * 224 / 70); };
    EXPECT_EQ(dist(f.at(gx, rowOf(-15)), RULE), 0);
    EXPECT_EQ(dist(f.at(gx, rowOf(45)), RULE), 0);
    EXPECT_EQ(dist(f.at(gx, rowOf(-5)), RULE), 0);
    EXPECT_EQ(dist(f.at(gx, rowOf(-10)), GRAPH), 0); // no line between the 10 dB steps
}

// The graph's span follows the range switch: -9..+9 dB in 3 dB lines at +/-6 (where
// 1 dB is more than 10 pixels tall at 1400 wide), -15..+15 in 5 dB lines at +/-12; a
// curve is drawn on that scale.
TEST(Frame, GraphSpanFollowsTheRange) {
    const struct {
        int range;
        double lo, hi, line; // the span and a level line in it
    } cases[] = {{0, -9, 9, -6}, {1, -15, 15, 10}, {2, -25, 15, -10}};
    for (const auto& c : cases) {
        Frame f(1400);
        f.v[14] = c.range;
        f.v[5] = 2.5; // mid 2 raised: the curve inside the base span at every range
        f.draw();
        const double gx = (58 + 1124 * std::log(35.0 / 20) / std::log(1000.0)) * f.t();
        auto rowOf = [&](double v) {
            return f.lowerY(150 + 260 - (v - c.lo) * 224 / (c.hi - c.lo));
        };
        // A level line (the curve lies over the 0 dB line).
        EXPECT_NEAR(f.lineRow(gx, rowOf(c.line) - 8, rowOf(c.line) + 8, RULE, GRAPH), rowOf(c.line),
                    1)
            << c.range;
        if (c.range == 0) {
            EXPECT_GE(rowOf(0) - rowOf(1), 10.0);
        }
        // The curve's peak: mid 2 at its centre frequency.
        const double gain = oeq::gainDb(0.5, c.range);
        const double hz = oeq::midFreq(1, 0.5);
        const double x = (58 + 1124 * std::log(hz / 20) / std::log(1000.0)) * f.t();
        const Px CURVE{77, 163, 255};
        EXPECT_NEAR(f.lineRow(x, rowOf(gain) - 10, rowOf(gain) + 10, CURVE, GRAPH), rowOf(gain),
                    1.5)
            << c.range;
    }
}

TEST(Frame, CurveShorterThanTheGraphPointsIsSkipped) {
    // The curves hold one level per graph point; a shorter one must be skipped, not read
    // past its end. A drawn curve shows as curve-coloured pixels in the plot area.
    const Px CURVE{77, 163, 255};
    for (const int n : {1, 10, 159, 160}) {
        Frame f(1200);
        f.g.fillCurves = [n](std::vector<double>& now, std::vector<double>& flat) {
            now.assign(std::size_t(n), 10.0);
            flat.assign(std::size_t(n), 0.0);
        };
        f.draw();
        const int curvePixels = f.count(58, 150 + 36, 1182, 150 + 260, CURVE, 40);
        if (n < 160)
            EXPECT_EQ(curvePixels, 0) << n << " points";
        else
            EXPECT_GT(curvePixels, 1000) << n << " points";
    }
}

} // namespace

// Every text outside the faceplate is drawn in lower-panel units, at sizes 10 to 14: its
// capitals stand at least 6 pixels tall at 1000 pixels wide and 5 at 700.
TEST(Frame, TextCapHeightAtSmallWidths) {
    const struct {
        int width;
        int minCap;
    } cases[] = {{700, 5}, {1000, 6}};
    for (const auto& c : cases)
        for (double size : {10.0, 11.5, 12.0, 13.0}) {
            SurfacePtr img(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 200, 60));
            CairoPtr cr(cairo_create(img.get()));
            cairo_scale(cr.get(), c.width / 1200.0, c.width / 1200.0);
            cvw::rgb(cr.get(), 255, 255, 255);
            cvw::text(cr.get(), "H", 20, 40, size, false, cvw::LEFT);
            cairo_surface_flush(img.get());
            const unsigned char* d = cairo_image_surface_get_data(img.get());
            const int stride = cairo_image_surface_get_stride(img.get());
            int top = -1, bottom = -1;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 200; ++x)
                    if (d[y * stride + 4 * x + 1] > 127) { // ink at least half covering
                        if (top < 0) top = y;
                        bottom = y;
                    }
            EXPECT_GE(bottom - top + 1, c.minCap) << "size " << size << " at " << c.width;
        }
}
