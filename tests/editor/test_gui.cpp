// The editor record's readers and tables.
#include "editor/gui.h"

#include <gtest/gtest.h>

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
    double values[16] = {};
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
