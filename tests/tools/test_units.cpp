// Parameter names and values as typed on the renderer's command line.
#include "tools/units.h"

#include "dsp/controls.h"
#include "params/ptable.h"
#include "params/valuetext.h"

#include <gtest/gtest.h>

#include <cmath>

using oeqtool::findParam;
using oeqtool::parseValue;

namespace {

// The defaults, with the range switch at position r.
struct Values {
    // One value per parameter, indexed by parameter id; parseValue reads this array as well as the
    // id, because a gain's dB scale depends on the range switch (at range 0, 1 and 2 the gain
    // errors read +/-6, 12 and 20 dB).
    double v[NUM_PARAMS];
    // The range defaults to 1, the middle position, so a case that sets no range reads gains on
    // the +/-12 dB scale.
    explicit Values(double range = 1) {
        // Start from every table default so that, between cases, only the range differs.
        for (int i = 0; i < NUM_PARAMS; ++i) v[i] = PD[i].def;
        // Written after the loop so the caller's range wins over the table default.
        v[pid::Range] = range;
    }
};

} // namespace

// Keys match by number, by display name in any case, spacing or punctuation, or by a prefix that
// leaves one candidate; "out" reaches 15 and "eq" reaches 13 this way, and " low gain " shows that
// outer spaces are trimmed.
TEST(FindParam, NamesIdsAndPrefixes) {
    struct Case {
        const char* key;
        int id;
    } cases[] = {
        {"0", 0},        {"15", 15},        {"mid2.gain", 5}, {"Mid 2: Gain", 5},
        {"MID2GAIN", 5}, {"mid1.freq", 4},  {"mid1-f", 4},    {"mid3 q", 9},
        {"low.freq", 1}, {"high.gain", 11}, {"high.f", 12},   {"out", 15},
        {"eq", 13},      {"EQ on", 13},     {"range", 14},    {" low gain ", 0},
    };
    // A fresh err for each key, so the message printed on a mismatch belongs to that key alone.
    for (const Case& c : cases) {
        std::string err;
        EXPECT_EQ(findParam(c.key, err), c.id) << c.key << ": " << err;
    }
}

// Ids 16 and 17 are taken although the names stop at 15, so a numeric key is checked against 0 to
// 17, not against the named rows.
TEST(FindParam, ErrorsSayWhatIsWrong) {
    std::string err;
    EXPECT_EQ(findParam("16", err), 16); // the host's bypass
    EXPECT_EQ(findParam("17", err), 17); // the channels
    EXPECT_EQ(findParam("18", err), -1);
    EXPECT_NE(err.find("0 to 17"), std::string::npos) << err;
    // An ambiguous prefix is refused, and the error lists the names it could mean.
    EXPECT_EQ(findParam("mid1", err), -1); // three parameters start so
    EXPECT_NE(err.find("Mid 1: Gain"), std::string::npos) << err;
    EXPECT_NE(err.find("Mid 1: Frequency"), std::string::npos) << err;
    EXPECT_EQ(findParam("treble", err), -1);
    EXPECT_NE(err.find("unknown parameter \"treble\""), std::string::npos) << err;
    // A key that is empty or all punctuation matches nothing.
    EXPECT_EQ(findParam("", err), -1);
    EXPECT_EQ(findParam("::", err), -1);
}

// Physical values come back as the knob positions the laws give them; the figures are
// the knob-law readings the faceplate is calibrated to.
TEST(ParseValue, KnobsInTheirUnits) {
    // A tol of 0 marks values that must land exactly: end stops and unit-free readings such as "0
    // dB" to 0. Gain knobs run -5 to 5 and frequency and Q knobs 0 to 10. Q 4.32 and 1/3 oct both
    // give 10, so the narrowest width sits at the top of the travel.
    struct Case {
        int id;
        double range;
        const char* text;
        double want;
        double tol;
    } cases[] = {
        {pid::Mid2Gain, 1, "+6.587 dB", 2.5, 1e-3},
        {pid::Mid2Gain, 1, "-2.336dB", -1.0, 1e-3},
        {pid::LowGain, 1, "+10.404 dB", 4.0, 1e-3},
        {pid::HighGain, 2, "+10.978 dB", 2.5, 1e-3},
        {pid::Mid1Gain, 1, "+12 dB", 5.0, 0},
        {pid::Mid1Gain, 0, "-6 dB", -5.0, 0},
        {pid::Mid1Gain, 2, "+20.0 dB", 5.0, 0},
        {pid::Mid1Gain, 1, "0 dB", 0.0, 0},
        {pid::Mid1Gain, 1, "+12.04 dB", 5.0, 0}, // rounds to the end stop's text
        {pid::Mid1Freq, 1, "122.66 Hz", 5.0, 1e-3},
        {pid::Mid2Freq, 1, "391.01hz", 5.0, 1e-3},
        {pid::Mid3Freq, 1, "1.53325 kHz", 5.0, 1e-3},
        {pid::Mid3Freq, 1, "481.99 Hz", 2.5, 1e-3},
        {pid::Mid1Freq, 1, "2k", 10.0, 0},
        {pid::Mid1Freq, 1, "20 Hz", 0.0, 0},
        {pid::Mid3Freq, 1, "25 kHz", 10.0, 0},
        {pid::Mid1Q, 1, "Q 0.8877", 5.0, 1e-3},
        {pid::Mid2Q, 1, "q0.18247917", 0.0, 1e-6},
        {pid::Mid3Q, 1, "Q 4.32", 10.0, 0},
        {pid::Mid1Q, 1, "1/3 oct", 10.0, 1e-6},
        {pid::Mid1Q, 1, "0.33 oct", 10.0, 0},
        {pid::Mid1Q, 1, "5 octaves", 0.0, 1e-6},
        {pid::Output, 1, "-6 dB", -6.0, 0},
        {pid::Output, 1, "+24dB", 24.0, 0},
        {pid::Output, 1, "-6", -6.0, 0},
        // A bare number is in the unit the parameter shows.
        {pid::Mid2Gain, 1, "+6.587", 2.5, 1e-3},
        {pid::Mid1Freq, 1, "122.66", 5.0, 1e-3},
        {pid::Mid1Q, 1, "0.8877", 5.0, 1e-3},
        {pid::Mid2Gain, 1, "-2,336 dB", -1.0, 1e-3}, // a decimal comma
        // "knob N" is the plain knob position, as in a state or host automation.
        {pid::Mid2Gain, 1, "knob 3", 3.0, 0},
        {pid::Mid2Gain, 1, "knob -2.5", -2.5, 0},
        {pid::Mid1Freq, 1, "knob 7.5", 7.5, 0},
        {pid::Mid1Q, 1, "knob 0", 0.0, 0},
        {pid::Output, 1, "knob -6", -6.0, 0},
    };
    // Each case builds its own Values, so its range setting does not leak into the next case.
    for (const Case& c : cases) {
        Values v(c.range);
        // Preset far outside every knob travel, so a true return that leaves x unwritten still
        // fails the EXPECT_NEAR.
        double x = 1e9;
        std::string err;
        EXPECT_TRUE(parseValue(c.id, c.text, v.v, x, err)) << c.text << ": " << err;
        EXPECT_NEAR(x, c.want, c.tol) << c.text;
    }
}

TEST(ParseValue, BareFrequencyIsInHertz) {
    Values v;
    double x = 0;
    std::string err;
    ASSERT_TRUE(parseValue(pid::Mid1Freq, "300", v.v, x, err)) << err;
    // x / 10 maps the 0 to 10 travel onto the law's argument. The round trip to 300 Hz within 1e-9
    // shows that the inversion, not just the unit parsing, is tight.
    EXPECT_NEAR(oeq::midFreq(0, x / 10), 300, 1e-9);
}

TEST(ParseValue, BandwidthInOctavesMatchesTheQLaw) {
    // 1.55 octaves is what the Q knob's centre position reads.
    Values v;
    double x = 0;
    std::string err;
    ASSERT_TRUE(parseValue(pid::Mid2Q, "1.5500 oct", v.v, x, err)) << err;
    // midQ gives the Q at that position and octaves converts it to bandwidth, so this checks the
    // octave path against the Q law rather than a table.
    EXPECT_NEAR(oeq::octaves(oeq::midQ(x / 10)), 1.55, 1e-9);
}

// Switch text may be a label value ("160" gives position 3) or a bare position ("2" gives 2, even
// "1.5" gives 1.5). On HighFreq, "12" reads as 12k and gives 1, and "20k" selects the shelf at 0.
TEST(ParseValue, SwitchesByNameShortFormOrPosition) {
    struct Case {
        int id;
        const char* text;
        double want;
    } cases[] = {
        {pid::LowFreq, "160", 3},
        {pid::LowFreq, "60 Hz", 1},
        {pid::LowFreq, "0.1k", 2},
        {pid::LowFreq, "100 Hz bell", 2},
        {pid::LowFreq, "160 hz bell (both buttons)", 3},
        {pid::LowFreq, "2", 2},
        {pid::LowFreq, "1.5", 1.5},
        {pid::HighFreq, "shelf", 0},
        {pid::HighFreq, "20k", 0},
        {pid::HighFreq, "12k", 1},
        {pid::HighFreq, "8 kHz", 2},
        {pid::HighFreq, "4000 Hz", 3},
        {pid::HighFreq, "12", 1},
        {pid::HighFreq, "4 kHz bell", 3},
        {pid::EqOn, "on", 1},
        {pid::EqOn, "Off", 0},
        {pid::EqOn, "OFF (bypass)", 0},
        {pid::EqOn, "bypass", 0},
        {pid::EqOn, "1", 1},
        {pid::Range, "6", 0},
        {pid::Range, "+/-12 dB", 1},
        {pid::Range, "20", 2},
        {pid::Range,
         "\xc2\xb1"
         "20",
         2},
        {pid::Range, "12 dB", 1},
        {pid::Range, "0", 0},
    };
    for (const Case& c : cases) {
        Values v;
        // -1 is no switch position in these cases, and EXPECT_EQ is exact because positions are
        // whole values or exact halves.
        double x = -1;
        std::string err;
        EXPECT_TRUE(parseValue(c.id, c.text, v.v, x, err)) << c.text << ": " << err;
        EXPECT_EQ(x, c.want) << c.text;
    }
}

// Every error names the parameter and says what would have been accepted.
TEST(ParseValue, ErrorsNameTheReachableRange) {
    // Each error must contain both the case's phrase and the parameter's table name. Note that
    // "11" on Mid1Freq is read as 11 Hz, not as knob 11.
    struct Case {
        int id;
        double range;
        const char* text;
        const char* says;
    } cases[] = {
        {pid::Mid2Gain, 1, "+13 dB", "-12.0 dB to +12.0 dB"},
        {pid::Mid2Gain, 0, "+12 dB", "at range +/-6 dB"},
        {pid::Mid2Gain, 2, "-21 dB", "-20.0 dB to +20.0 dB"},
        {pid::Mid2Gain, 1, "knob 6", "outside its travel -5 to 5"},
        {pid::Mid2Gain, 1, "3 kHz", "use a gain in dB"},
        {pid::Mid2Gain, 1, "loud", "Mid 2: Gain"},
        {pid::Mid2Gain, 1, "nan dB", "use a gain in dB"},
        {pid::Mid1Freq, 1, "3 kHz", "20 Hz to 2.00 kHz"},
        {pid::Mid3Freq, 1, "100 Hz", "250 Hz to 25.00 kHz"},
        {pid::Mid1Freq, 1, "knob 11", "outside its travel 0 to 10"},
        {pid::Mid1Freq, 1, "11", "20 Hz to 2.00 kHz"}, // 11 Hz
        {pid::Output, 1, "Q 2", "use a level in dB"},
        {pid::Output, 1, "1 oct", "use a level in dB"},
        {pid::Mid1Q, 1, "300 Hz", "a width such as"},
        {pid::Mid1Q, 1, "Q 5", "Q 0.18 to Q 4.32"},
        {pid::Mid1Q, 1, "6 oct", "0.33 to 5.00 octaves"},
        {pid::Mid1Q, 1, "2 dB", "a width such as"},
        {pid::Output, 1, "+25 dB", "-24.0 dB to +24.0 dB"},
        {pid::LowFreq, 1, "50 Hz", "40, 60, 100 or 160"},
        {pid::HighFreq, 1, "7k", "12k, 8k or 4k"},
        {pid::EqOn, 1, "o", "could be any of"},
        {pid::Range, 1, "15", "6, 12 or 20"},
        {pid::Mid1Gain, 1, "", "no value"},
    };
    for (const Case& c : cases) {
        Values v(c.range);
        double x = 0;
        std::string err;
        // Returning false is required, not just a filled-in err.
        EXPECT_FALSE(parseValue(c.id, c.text, v.v, x, err)) << c.text;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.text << " -> " << err;
        EXPECT_NE(err.find(PD[c.id].name), std::string::npos) << err;
    }
}

TEST(InvertLaw, FindsThePositionAndHoldsTheEnds) {
    auto cube = [](double x) { return x * x * x; };
    // invertLaw searches [lo, hi] for the input whose law value is the target. For example, 0.5
    // cubed is 0.125.
    EXPECT_NEAR(invertLaw(cube, -1, 1, 0.125), 0.5, 1e-12);
    // Targets beyond the law's ends clamp exactly to the limits: 2 exceeds cube(1) and gives 1, -2
    // gives -1.
    EXPECT_EQ(invertLaw(cube, -1, 1, 2), 1);
    EXPECT_EQ(invertLaw(cube, -1, 1, -2), -1);
    // Every gain knob position survives the trip to dB and back.
    for (double x = -1; x <= 1; x += 0.0625) {
        // The step 0.0625 is 1/16, exact in binary, so x runs through 33 positions from -1 to
        // exactly 1 with no drift. Each position is mapped to dB at range 1.
        double db = oeq::gainDb(x, 1);
        // The lambda fixes the range at 1 so invertLaw sees a function of the position alone.
        double back = invertLaw([](double p) { return oeq::gainDb(p, 1); }, -1, 1, db);
        EXPECT_NEAR(back, x, 1e-12);
    }
}
