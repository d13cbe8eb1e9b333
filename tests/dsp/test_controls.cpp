// Knob laws (gain, mid frequency, mid Q), the monotone cubic behind them, the band list,
// and the rules by which stored parameter values are read as switch positions.
#include <gtest/gtest.h>

#include <cmath>

#include "dsp/controls.h"
#include "params/ptable.h"

namespace {

// The knob argument runs from -1 to 1, and each of the three range positions has a full-scale gain
// of 6, 12 or 20 dB. Plus or minus 1 must give that full value exactly, and any knob value beyond
// the stop is held at the end rather than extrapolated.
TEST(GainLaw, EndStopsAreExactForEveryRange) {
    const double full[3] = {6, 12, 20};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(oeq::gainDb(1, r), full[r]);
        EXPECT_EQ(oeq::gainDb(-1, r), -full[r]);
        EXPECT_EQ(oeq::gainDb(0, r), 0.0);
        EXPECT_EQ(oeq::gainDb(1.7, r), full[r]); // held beyond the stop
        EXPECT_EQ(oeq::gainDb(-3, r), -full[r]);
    }
    // Out-of-range switch positions fall to the nearest end.
    EXPECT_EQ(oeq::gainDb(1, -1), 6.0);
    EXPECT_EQ(oeq::gainDb(1, 3), 20.0);
    // Position 7 reads as position 2, the top range, so for any knob value it gives the same gain
    // as range 2.
    EXPECT_EQ(oeq::gainDb(0.4, 7), oeq::gainDb(0.4, 2));
}

// Published readings are given on the knob's -5..+5 scale and are divided by 5 here. For example,
// knob 2.5 becomes 0.5, which on range 1 must read 6.587 dB. The negated knob must read the
// negated gain.
TEST(GainLaw, PublishedReadingsAndOddSymmetry) {
    struct Case {
        double knob; // -5..+5
        int range;
        double db;
    } cases[] = {{1, 1, 2.336}, {2.5, 1, 6.587}, {4, 1, 10.404}, {2.5, 2, 10.978}};
    for (const Case& c : cases) {
        EXPECT_NEAR(oeq::gainDb(c.knob / 5, c.range), c.db, 0.0005) << c.knob;
        EXPECT_NEAR(oeq::gainDb(-c.knob / 5, c.range), -c.db, 0.0005) << c.knob;
    }
    // Steps of 1/64 are exact in binary, so x reaches both -1 and 1 without drift. Odd symmetry is
    // then checked to 1e-12 across the whole travel on range 1.
    for (double x = -1; x <= 1; x += 1.0 / 64)
        EXPECT_NEAR(oeq::gainDb(x, 1), -oeq::gainDb(-x, 1), 1e-12) << x;
    // Table nodes: +/-1/3 and +/-2/3 of travel give +/-R/3 and +/-0.75 R.
    EXPECT_NEAR(oeq::gainDb(1.0 / 3, 1), 4.0, 1e-12);
    // On range 2, with 20 dB full scale, -2/3 of travel is a table node, so it gives -0.75 × 20 =
    // -15 dB.
    EXPECT_NEAR(oeq::gainDb(-2.0 / 3, 2), -15.0, 1e-12);
}

// midFreq takes a switch position m and a knob value from 0 to 1. Values outside that span clamp
// to the position's limits. The mid and quarter knob readings must match the published figures
// within 5 mHz.
TEST(FrequencyLaw, LimitsAndPublishedReadings) {
    const double lo[3] = {20, 60, 250}, hi[3] = {2000, 7000, 25000};
    const double at5[3] = {122.66, 391.01, 1533.25}, at25[3] = {38.56, 118.25, 481.99};
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(oeq::midFreq(m, 0), lo[m]);
        EXPECT_EQ(oeq::midFreq(m, -0.2), lo[m]);
        // Only the bottom limit must match bit for bit; the top limit may differ by one part in a
        // billion.
        EXPECT_NEAR(oeq::midFreq(m, 1), hi[m], 1e-9 * hi[m]);
        EXPECT_NEAR(oeq::midFreq(m, 1.5), hi[m], 1e-9 * hi[m]);
        EXPECT_NEAR(oeq::midFreq(m, 0.5), at5[m], 0.005) << m;
        EXPECT_NEAR(oeq::midFreq(m, 0.25), at25[m], 0.005) << m;
    }
}

// octaves turns a Q into a bandwidth. Across the knob's travel that bandwidth narrows from 5
// octaves, through 1.55 octaves at mid travel, down to a third of an octave.
TEST(QLaw, KnobEndsAndMiddle) {
    EXPECT_NEAR(oeq::midQ(0), 0.1824791693, 1e-12);
    EXPECT_NEAR(oeq::octaves(oeq::midQ(0)), 5.00, 0.005);
    EXPECT_NEAR(oeq::midQ(0.5), 0.8877, 0.00005);
    EXPECT_NEAR(oeq::octaves(oeq::midQ(0.5)), 1.55, 0.005);
    EXPECT_NEAR(oeq::midQ(1), 4.318473046, 1e-8);
    EXPECT_NEAR(oeq::octaves(oeq::midQ(1)), 1.0 / 3, 0.0005);
    EXPECT_EQ(oeq::midQ(-1), oeq::midQ(0)); // clamped
    EXPECT_EQ(oeq::midQ(2), oeq::midQ(1));
}

// Samples a pchip curve finely: it must be continuous at the nodes, stay within the
// data of every segment (no overshoot) and hold the end values outside the table.
void checkShape(const double* xs, const double* ys, int n) {
    for (int k = 0; k < n; ++k) {
        // Each node must be hit exactly, and a point 1e-9 to either side must lie within 1e-7 of
        // it, which rules out a jump at the node.
        EXPECT_EQ(oeq::pchip(xs, ys, n, xs[k]), ys[k]) << "node " << k;
        const double e = 1e-9;
        if (k > 0) {
            EXPECT_NEAR(oeq::pchip(xs, ys, n, xs[k] - e), ys[k], 1e-7);
        }
        if (k < n - 1) {
            EXPECT_NEAR(oeq::pchip(xs, ys, n, xs[k] + e), ys[k], 1e-7);
        }
    }
    for (int k = 0; k + 1 < n; ++k) {
        double prev = ys[k];
        // There are 400 evenly spaced samples per segment, starting just after the left node. Each
        // sample must stay between the segment's end values and must rise strictly, so any table
        // passed here must be strictly increasing.
        for (int i = 1; i <= 400; ++i) {
            double x = xs[k] + (xs[k + 1] - xs[k]) * i / 400.0;
            double y = oeq::pchip(xs, ys, n, x);
            EXPECT_GE(y, ys[k]);
            EXPECT_LE(y, ys[k + 1]);
            EXPECT_GT(y, prev) << "not strictly increasing at " << x;
            prev = y;
        }
    }
    // Five units outside either end of the table, the curve holds the end value.
    EXPECT_EQ(oeq::pchip(xs, ys, n, xs[0] - 5), ys[0]);
    EXPECT_EQ(oeq::pchip(xs, ys, n, xs[n - 1] + 5), ys[n - 1]);
}

TEST(Pchip, KnobTablesAreContinuousMonotoneAndHeld) {
    // GX and GY hold the gain nodes that the GainLaw test relies on: 1/3 of travel maps to 1/3 and
    // 2/3 of travel maps to 0.75.
    const double GX[7] = {-1, -2.0 / 3, -1.0 / 3, 0, 1.0 / 3, 2.0 / 3, 1};
    const double GY[7] = {-1, -0.75, -1.0 / 3, 0, 1.0 / 3, 0.75, 1};
    const double FX[7] = {0, 1.0 / 6, 1.0 / 3, 1.0 / 2, 2.0 / 3, 5.0 / 6, 1};
    const double FU[7] = {0, 0.097686, 0.195742, 0.393836, 0.527882, 0.737642, 1.0};
    checkShape(GX, GY, 7);
    checkShape(FX, FU, 7);
}

TEST(Pchip, FlatSegmentsAndExtremaGetZeroSlope) {
    // A peak in the data: no overshoot above it, flat where the data are flat.
    const double xs[5] = {0, 1, 2, 3, 4}, ys[5] = {0, 1, 1, 0.5, 2};
    // The data are flat at 1 from x = 1 to x = 2, so the slopes at both nodes are zero and the
    // curve must stay at exactly 1 there.
    for (double x = 1; x <= 2; x += 0.01) EXPECT_NEAR(oeq::pchip(xs, ys, 5, x), 1.0, 1e-12);
    for (double x = 2; x <= 3; x += 0.01) {
        double y = oeq::pchip(xs, ys, 5, x);
        EXPECT_LE(y, 1.0 + 1e-12);
        EXPECT_GE(y, 0.5 - 1e-12);
    }
}

// bands fills five entries: index 0 is the low band, 1 to 3 are the mids and 4 is the high band.
// Negative switch values clamp to position 0, giving a 40 Hz bell with Q 1/3 and a 20 kHz shelf.
// Values 7 and 9 clamp to position 3, giving 160 Hz and a 4 kHz bell.
TEST(Bands, SwitchClampingKindsAndQ) {
    oeq::Setting s;
    oeq::Band b[5];
    s.low = -2;
    s.high = -1;
    oeq::bands(s, b);
    EXPECT_EQ(b[0].freq, 40.0);
    EXPECT_EQ(b[0].kind, oeq::Bell);
    EXPECT_DOUBLE_EQ(b[0].q, 1.0 / 3);
    EXPECT_EQ(b[4].kind, oeq::HighShelf);
    EXPECT_EQ(b[4].freq, 20000.0);
    EXPECT_EQ(b[4].q, 1.0);
    s.low = 7;
    s.high = 9;
    s.gain[4] = 1;
    s.range = 2;
    oeq::bands(s, b);
    EXPECT_EQ(b[0].freq, 160.0);
    EXPECT_EQ(b[4].kind, oeq::Bell);
    EXPECT_EQ(b[4].freq, 4000.0);
    EXPECT_EQ(b[4].gain, 20.0);
    const double hf[4] = {20000, 12000, 8000, 4000}, lf[4] = {40, 60, 100, 160};
    for (int p = 0; p < 4; ++p) {
        s.low = p;
        s.high = p;
        oeq::bands(s, b);
        EXPECT_EQ(b[0].freq, lf[p]);
        EXPECT_EQ(b[4].freq, hf[p]);
        // Only high-switch position 0 gives a shelf; every other high position, and every mid
        // band, is a bell.
        EXPECT_EQ(b[4].kind, p == 0 ? oeq::HighShelf : oeq::Bell);
        for (int m = 1; m <= 3; ++m) EXPECT_EQ(b[m].kind, oeq::Bell);
    }
}

// Every row's default must lie within its min and max, and a row has value names exactly when its
// name count is nonzero.
TEST(ParamTable, RowsAndValueNames) {
    ASSERT_EQ(NUM_PARAMS, 18);
    EXPECT_STREQ(PD[0].name, "Low: Gain");
    EXPECT_STREQ(PD[14].name, "Range (unit version)");
    EXPECT_STREQ(PD[15].name, "Output level (dB)");
    EXPECT_STREQ(PD[16].name, "Bypass");
    EXPECT_STREQ(PD[17].name, "Channels");
    for (int id = 0; id < NUM_PARAMS; ++id) {
        EXPECT_LE(PD[id].min, PD[id].def);
        EXPECT_LE(PD[id].def, PD[id].max);
        EXPECT_EQ(PD[id].valueNames == nullptr, PD[id].nNames == 0);
        EXPECT_EQ(isSwitchParam(id),
                  id == 1 || id == 12 || id == 13 || id == 14 || id == 16 || id == 17)
            << id;
        // A gain parameter is any row with a negative minimum except row 15, the output level.
        EXPECT_EQ(isGainParam(id), PD[id].min < 0 && id != 15) << id;
    }
    EXPECT_STREQ(PD[1].valueNames[3], "160 Hz bell (both buttons)");
    EXPECT_STREQ(PD[12].valueNames[0], "20 kHz shelf (no button)");
    EXPECT_STREQ(PD[13].valueNames[0], "Off (bypass)");
    EXPECT_STREQ(PD[14].valueNames[2], "+/-20 dB");
    EXPECT_STREQ(PD[17].valueNames[0], "Stereo");
    EXPECT_STREQ(PD[17].valueNames[4], "Right");
    EXPECT_EQ(PD[13].def, 1);
    EXPECT_EQ(PD[14].def, 1);
}

// The stored value is rounded half up and then clamped to the parameter's positions. So 2.6 gives
// 3, 2.49 gives 2, 1.5 gives 2, 7 gives 3 and any negative value gives 0. NaN reads as position 0.
// rangePosition applies the same rule over three positions, so 9 gives 2.
TEST(ParamTable, SwitchReadingRules) {
    struct Case {
        double v;
        int pos;
    };
    for (Case c : {Case{2.6, 3}, Case{-0.4, 0}, Case{7, 3}, Case{1.5, 2}, Case{-3, 0}, Case{0.5, 1},
                   Case{2.49, 2}, Case{NAN, 0}})
        EXPECT_EQ(switchPosition(1, c.v), c.pos) << c.v;
    for (Case c : {Case{1.49, 1}, Case{1.5, 2}, Case{-1, 0}, Case{0.49, 0}, Case{0.5, 1},
                   Case{9, 2}, Case{NAN, 0}})
        EXPECT_EQ(rangePosition(c.v), c.pos) << c.v;
    // EQ on: 0.5 acts as off but its text (rule 1) reads "On".
    EXPECT_FALSE(eqOn(0.5));
    EXPECT_TRUE(eqOn(0.51));
    EXPECT_STREQ(PD[13].valueNames[switchPosition(13, 0.5)], "On");
}

} // namespace
