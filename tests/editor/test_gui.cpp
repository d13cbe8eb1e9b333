// The editor record's readers and tables.
#include "editor/gui.h"

#include <gtest/gtest.h>

#include <string>

using namespace oeqgui;

TEST(Gui, RangeReadsTheSwitchRule) {
    Gui g;
    double v = 0;
    g.getParam = [&](int) { return v; };
    const struct {
        double value;
        int range;
    } cases[] = {{-1, 0}, {0, 0}, {0.4, 0}, {0.5, 1}, {1, 1}, {1.49, 1}, {1.5, 2}, {2, 2}, {7, 2}};
    for (auto c : cases) {
        v = c.value;
        EXPECT_EQ(g.range(), c.range) << "value " << c.value;
    }
}

TEST(Gui, KnobPositionAddsFiveForGainsOnly) {
    Gui g;
    double values[NUM_PARAMS] = {};
    g.getParam = [&](int id) { return values[id]; };
    EXPECT_DOUBLE_EQ(g.knobPos(0), 5); // LOW GAIN at 0 dB
    values[0] = 5;
    EXPECT_DOUBLE_EQ(g.knobPos(0), 10); // right end stop
    values[3] = 7.25;
    EXPECT_DOUBLE_EQ(g.knobPos(2), 7.25); // MID 1 Q: the value itself
    values[11] = -5;
    EXPECT_DOUBLE_EQ(g.knobPos(10), 0); // HIGH GAIN at the left end
}

TEST(Gui, CreatedObjectHasItsInitialValues) {
    Gui g;
    EXPECT_EQ(g.drag, -1);
    EXPECT_EQ(g.hover, -1);
    EXPECT_EQ(g.clickKnob, -2);
    EXPECT_FALSE(g.tipOn);
    EXPECT_EQ(g.panel, nullptr);
    EXPECT_EQ(g.scaledPanel, nullptr);
    EXPECT_TRUE(g.curveKey.empty() && g.lastSnap.empty());
}

TEST(Gui, EmptyValueHookFailsAsAnEmptyFunctionObject) {
    Gui g;
    EXPECT_THROW(g.range(), std::bad_function_call);
}

TEST(Gui, KnobsAndButtonsEditTheirParameters) {
    // The parameter ids of the table: knobs 0..10, then the buttons' switches.
    const int knobParam[KNOBS] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int k = 0; k < KNOBS; ++k) {
        EXPECT_EQ(KPARAM[k], knobParam[k]) << KNAME[k];
        const std::string name = KNAME[k];
        EXPECT_EQ(isGainParam(KPARAM[k]), name.find("GAIN") != std::string::npos) << name;
        EXPECT_EQ(isMidQParam(KPARAM[k]), name.find(" Q") != std::string::npos) << name;
        EXPECT_EQ(isMidFreqParam(KPARAM[k]), name.find("FREQ") != std::string::npos) << name;
    }
    const int buttonParamId[BUTTONS] = {1, 1, 12, 12, 13};
    for (int b = 0; b < BUTTONS; ++b) EXPECT_EQ(buttonParam(b), buttonParamId[b]) << b;
}

TEST(Gui, ButtonsShowTheirBitOfTheBandsPositionOrEqOn) {
    Gui g;
    double values[NUM_PARAMS] = {};
    g.getParam = [&](int id) { return values[id]; };
    // Low position 2 (100 Hz): only the second low button; high 3 (4 kHz): both.
    values[1] = 2;
    values[12] = 2.6;
    values[13] = 0.5; // acts as off
    const bool pressed[BUTTONS] = {false, true, true, true, false};
    for (int b = 0; b < BUTTONS; ++b) EXPECT_EQ(g.buttonPressed(b), pressed[b]) << b;
    values[13] = 0.51;
    EXPECT_TRUE(g.buttonPressed(EQ_BUTTON));
}
