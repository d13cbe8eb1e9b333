// The editor's edits and hit tests, without a window: the values setKnob,
// moveSwitch and the push buttons send, and where the hit tests find the controls.
#include "editor/gui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace oeqgui;

namespace {

// Stands in for the host: the value array answers getParam, and every setParam is both logged in
// sent and written back into values.
struct Edits {
    // Indices 3, 4, 6, 7, 9 and 10 start at 5, and 13 and 14 start at 1; the rest start at 0.
    double values[NUM_PARAMS] = {0, 0, 0, 5, 5, 0, 5, 5, 0, 5, 5, 0, 0, 1, 1, 0};
    std::vector<std::pair<int, double>> sent;
    void attach(Gui& g) {
        g.getParam = [this](int id) { return values[id]; };
        // The write-back matters: moveSwitch steps from the value it reads, so without it,
        // repeated moves would all start from the same place.
        g.setParam = [this](int id, double v) {
            sent.push_back({id, v});
            values[id] = v;
        };
    }
};

} // namespace

// The cases trace these rules. A gain sends pos - 5 rounded to 0.01, so 4.85 gives -0.15. Anything
// within 0.14 of 5 snaps to exactly 0. A NaN position sends +5. Item 51 (param 15) sends (pos - 5)
// * 4.8 dB in 0.5 dB steps: 5.05 gives 0.24, which becomes 0, and 5.06 gives 0.288, which becomes
// 0.5.
TEST(Pump, SetKnobClampsRoundsAndSnapsGainsToTheCentre) {
    Gui g;
    Edits e;
    e.attach(g);
    const struct {
        int item;
        double pos;
        int param;
        double value;
    } cases[] = {
        {0, 4.86, 0, 0.0},   {0, 5.144, 0, 0.0},  {0, 4.85, 0, -0.15}, {0, 5.15, 0, 0.15},
        {0, -3, 0, -5},      {0, 12, 0, 5},       {0, NAN, 0, 5},      {2, 3.14159, 3, 3.14},
        {3, 7.125, 4, 7.13}, {51, 5, 15, 0},      {51, 5.2, 15, 1.0},  {51, 0, 15, -24},
        {51, 10, 15, 24},    {51, 5.05, 15, 0.0}, {51, 5.06, 15, 0.5},
    };
    // Clearing sent before each case lets the test check that each setKnob call makes exactly one
    // edit.
    for (auto c : cases) {
        e.sent.clear();
        g.setKnob(c.item, c.pos);
        ASSERT_EQ(e.sent.size(), 1u);
        EXPECT_EQ(e.sent[0].first, c.param) << c.item << " " << c.pos;
        EXPECT_NEAR(e.sent[0].second, c.value, 1e-9) << c.item << " " << c.pos;
        // This exact comparison is stricter than EXPECT_NEAR's 1e-9 tolerance: a snapped gain must
        // be 0 itself.
        if (c.value == 0) {
            EXPECT_EQ(e.sent[0].second, 0.0); // exactly the centre
        }
    }
}

// From 0, moving -1 still sends 0. Three +1 moves then send 1, 2 and 2, because the switch stops
// at the end.
TEST(Pump, RangeSwitchMovesAndRepeatsItsEnds) {
    Gui g;
    Edits e;
    e.attach(g);
    e.values[14] = 0;
    g.moveSwitch(-1); // already at the top: sent again
    g.moveSwitch(+1);
    g.moveSwitch(+1);
    g.moveSwitch(+1);
    std::vector<std::pair<int, double>> want = {{14, 0}, {14, 1}, {14, 2}, {14, 2}};
    EXPECT_EQ(e.sent, want);
}

// At width 2000, a knob catches points up to 39 units from its centre but not 39.5. Button 44
// catches 14 units above y 104 but not 15. The output point is lower-panel (1130, 72) times 5/3,
// plus 240 in y.
TEST(Pump, HitTestsFindKnobsButtonsLampAndOutput) {
    Gui g;
    g.width = 2000; // faceplate units are pixels; lower panel t = 5/3, starting at y 240
    const struct {
        double x, y;
        int knob, button;
    } cases[] = {
        {228, 140, 0, NO_ITEM},
        {228, 140 + 39, 0, NO_ITEM},
        {228, 140 + 39.5, NO_ITEM, NO_ITEM},
        {1520, 101, 10, NO_ITEM},
        {294, 150, NO_ITEM, 40},
        {348 + 27, 150 + 17, NO_ITEM, 41},
        {1652, 150, NO_ITEM, 42},
        {1600, 150, NO_ITEM, 43},
        {1772, 166, NO_ITEM, 44},
        {1772, 104 + 14, NO_ITEM, 44},
        {1772, 104 - 15, NO_ITEM, NO_ITEM},
        {1130 * 5.0 / 3, 240 + 72 * 5.0 / 3, OUTPUT_ITEM, NO_ITEM},
        {10, 10, NO_ITEM, NO_ITEM},
    };
    for (auto c : cases) {
        EXPECT_EQ(g.hitKnob(c.x, c.y), c.knob) << c.x << "," << c.y;
        EXPECT_EQ(g.hitBtn(c.x, c.y), c.button) << c.x << "," << c.y;
    }
    // At width 1000, the point (114, 70) is half of (228, 140).
    g.width = 1000; // half size: the same places at half the coordinates
    EXPECT_EQ(g.hitKnob(114, 70), 0);
    EXPECT_EQ(g.hitBtn(886, 83), 44);
}

// With range 2, the gain text reads +/-20 dB. Q at 0 reads 0.18, which is 5 octaves. Freq at 10 on
// MID 3 reads 25 kHz, and at 0 on MID 1 reads 20 Hz. An 8-byte buffer keeps 7 characters and the
// terminator.
TEST(Pump, KnobTextDescribesGainFrequencyAndQ) {
    Gui g;
    Edits e;
    e.attach(g);
    char buf[160];
    e.values[0] = 0;
    e.values[14] = 2;
    g.knobText(0, buf, sizeof buf);
    EXPECT_STREQ(buf, "LOW GAIN  +0.00 dB  (knob +0.000, range +/-20 dB)");
    e.values[3] = 0;
    g.knobText(2, buf, sizeof buf);
    EXPECT_STREQ(buf, "MID 1 Q  0.18  (bandwidth 5.00 octaves; left = broad, right = narrow)");
    e.values[10] = 10;
    g.knobText(9, buf, sizeof buf);
    EXPECT_STREQ(buf, "MID 3 FREQ  25.00 kHz");
    e.values[4] = 0;
    g.knobText(3, buf, sizeof buf);
    EXPECT_STREQ(buf, "MID 1 FREQ  20 Hz");
    char small[8];
    g.knobText(3, small, sizeof small);
    EXPECT_STREQ(small, "MID 1 F"); // cut and terminated
}

// With range 1 (values[14]), knob -5 reads -12 dB. Param 1 = 1 presses only 60 Hz, and param 12 =
// 2 presses only 8 kHz. Items past 44 give empty text.
TEST(Pump, TipTextForEachKindOfItem) {
    Gui g;
    Edits e;
    e.attach(g);
    e.values[5] = -5;
    e.values[15] = -1.5;
    e.values[1] = 1;  // LOW 60 Hz pressed
    e.values[12] = 2; // HIGH 8 kHz pressed
    const struct {
        int item;
        double eqOn;
        std::string text;
    } cases[] = {
        {4, 1, "MID 2 GAIN  -12.00 dB  (knob -5.000, range +/-12 dB)"},
        {OUTPUT_ITEM, 1, "OUTPUT -1.5 dB"},
        {40, 1, "LOW 60 Hz: pressed (both pressed: 160 Hz, none: 40 Hz)"},
        {41, 1, "LOW 100 Hz: released (both pressed: 160 Hz, none: 40 Hz)"},
        {42, 1, "HIGH 12 kHz: released (both pressed: 4 kHz, none: 20 kHz)"},
        {43, 1, "HIGH 8 kHz: pressed (both pressed: 4 kHz, none: 20 kHz)"},
        {44, 1, "EQ ON: pressed (click: EQ in / out, like the relay bypass)"},
        {44, 0, "EQ ON: released (click: EQ in / out, like the relay bypass)"},
        {NO_ITEM, 1, ""},
        {45, 1, ""},
    };
    // values[13] decides whether item 44 reads pressed or released.
    for (const auto& c : cases) {
        e.values[13] = c.eqOn;
        EXPECT_EQ(g.tipText(c.item), c.text) << "item " << c.item;
    }
}

// A drag wins over the hover. When tipOn is false, tipItem gives NO_ITEM whatever the drag and
// hover are.
TEST(Pump, TipBelongsToTheDragElseTheHoverWhileTipOn) {
    Gui g;
    const struct {
        bool tipOn;
        int drag, hover, item;
    } cases[] = {
        {true, 3, 7, 3},
        {true, NO_ITEM, 7, 7},
        {true, NO_ITEM, 44, 44},
        {true, OUTPUT_ITEM, NO_ITEM, OUTPUT_ITEM},
        {true, NO_ITEM, NO_ITEM, NO_ITEM},
        {false, 3, 7, NO_ITEM},
        {false, NO_ITEM, 7, NO_ITEM},
    };
    for (auto c : cases) {
        g.tipOn = c.tipOn;
        g.drag = c.drag;
        g.hover = c.hover;
        EXPECT_EQ(g.tipItem(), c.item) << c.tipOn << " " << c.drag << " " << c.hover;
    }
}
