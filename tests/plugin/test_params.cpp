// "clap.params": information of the sixteen parameters and their value text.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "clapx/clapx.h"
#include "fixture.h"

using namespace oeqtest;

namespace {
std::string text(const oeqhost::Instance& in, clap_id id, double v, uint32_t cap = 256) {
    char buf[256];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_TRUE(params(in)->value_to_text(in.plugin(), id, v, buf, cap));
    return std::string(buf);
}
double fromText(const oeqhost::Instance& in, clap_id id, const char* t) {
    double v = -999;
    EXPECT_TRUE(params(in)->text_to_value(in.plugin(), id, t, &v)) << t;
    return v;
}
} // namespace

TEST(Params, InformationOfEveryParameter) {
    auto in = makeInstance();
    auto pe = params(*in);
    ASSERT_EQ(pe->count(in->plugin()), 18u);
    const struct {
        const char* name;
        double min, max, def;
        bool isSwitch;
    } rows[18] = {
        {"Low: Gain", -5, 5, 0, false},
        {"Low: Frequency", 0, 3, 0, true},
        {"Mid 1: Gain", -5, 5, 0, false},
        {"Mid 1: Q", 0, 10, 5, false},
        {"Mid 1: Frequency", 0, 10, 5, false},
        {"Mid 2: Gain", -5, 5, 0, false},
        {"Mid 2: Q", 0, 10, 5, false},
        {"Mid 2: Frequency", 0, 10, 5, false},
        {"Mid 3: Gain", -5, 5, 0, false},
        {"Mid 3: Q", 0, 10, 5, false},
        {"Mid 3: Frequency", 0, 10, 5, false},
        {"High: Gain", -5, 5, 0, false},
        {"High: Frequency", 0, 3, 0, true},
        {"EQ on", 0, 1, 1, true},
        {"Range (unit version)", 0, 2, 1, true},
        {"Output level (dB)", -24, 24, 0, false},
        {"Bypass", 0, 1, 0, true},
        {"Channels", 0, 4, 0, true},
    };
    for (uint32_t i = 0; i < 18; ++i) {
        clap_param_info info;
        std::memset(&info, 0x7F, sizeof info);
        ASSERT_TRUE(pe->get_info(in->plugin(), i, &info));
        EXPECT_EQ(info.id, i);
        EXPECT_STREQ(info.name, rows[i].name);
        EXPECT_STREQ(info.module, "Orvel EQ");
        EXPECT_EQ(info.cookie, nullptr);
        EXPECT_EQ(info.min_value, rows[i].min);
        EXPECT_EQ(info.max_value, rows[i].max);
        EXPECT_EQ(info.default_value, rows[i].def);
        uint32_t flags = CLAP_PARAM_IS_AUTOMATABLE;
        if (rows[i].isSwitch) flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
        // The host's bypass: stepped and flagged as the bypass, no list of names.
        if (i == 16)
            flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS;
        EXPECT_EQ(info.flags, flags) << i;
        // The rest of the name field is cleared, not left over.
        EXPECT_EQ(info.name[255], '\0');
        EXPECT_EQ(value(*in, i), rows[i].def);
    }
    clap_param_info info;
    EXPECT_FALSE(pe->get_info(in->plugin(), 18, &info));
    double v;
    EXPECT_FALSE(pe->get_value(in->plugin(), 18, &v));
    char buf[16];
    EXPECT_FALSE(pe->value_to_text(in->plugin(), 18, 0, buf, sizeof buf));
    EXPECT_FALSE(pe->text_to_value(in->plugin(), 18, "1", &v));
}

TEST(Params, ValueToTextForEveryKind) {
    auto in = makeInstance();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        clap_id id;
        double v;
        const char* text;
    } cases[] = {
        {1, 2.6, "160 Hz bell (both buttons)"},
        {1, -0.4, "40 Hz bell (no button)"},
        {1, 7, "160 Hz bell (both buttons)"},
        {1, 1, "60 Hz bell"},
        {12, 0, "20 kHz shelf (no button)"},
        {12, 2, "8 kHz bell"},
        {13, 0.5, "On"},
        {13, 0.49, "Off (bypass)"},
        {16, 0, "Off"},
        {16, 1, "On"},
        {14, 2, "+/-20 dB"},
        {15, 0, "+0.0 dB"},
        {15, -6.25, "-6.2 dB"},
        {15, 24, "+24.0 dB"},
        {0, 5, "+12.0 dB"}, // at the default range, +/-12 dB
        {11, -5, "-12.0 dB"},
        {2, 0, "+0.0 dB"},
        {5, 2.5, "+6.6 dB"},
        {3, 0, "Q 0.18 (5.00 oct)"},
        {6, 5, "Q 0.89 (1.55 oct)"},
        {9, 10, "Q 4.32 (0.33 oct)"},
        {9, nan, "Q 4.32 (0.33 oct)"},
        // Out of range or not finite: the nearest end, as the value would be applied.
        {15, 1e300, "+24.0 dB"},
        {15, -1e300, "-24.0 dB"},
        {15, inf, "+24.0 dB"},
        {15, -inf, "-24.0 dB"},
        {15, nan, "+24.0 dB"},
        {15, 24.04, "+24.0 dB"},
        {0, nan, "+12.0 dB"},
        {0, -inf, "-12.0 dB"},
        {4, nan, "2.00 kHz"},
        {10, -inf, "250 Hz"},
        {4, 10, "2.00 kHz"},
        {4, 0, "20 Hz"},
        {4, 5, "123 Hz"},
        {7, 10, "7.00 kHz"},
        {10, 0, "250 Hz"},
        {10, 10, "25.00 kHz"},
        {10, 5, "1.53 kHz"},
    };
    for (auto c : cases) EXPECT_EQ(text(*in, c.id, c.v), c.text) << c.id << " at " << c.v;
}

TEST(Params, GainTextFollowsTheRangeSwitch) {
    auto in = makeInstance();
    const char* up[3] = {"+6.0 dB", "+12.0 dB", "+20.0 dB"};
    const char* down[3] = {"-6.0 dB", "-12.0 dB", "-20.0 dB"};
    for (int r = 0; r < 3; ++r) {
        setByFlush(*in, 14, r);
        for (clap_id id : {0u, 2u, 5u, 8u, 11u}) {
            EXPECT_EQ(text(*in, id, 5), up[r]) << id;
            EXPECT_EQ(text(*in, id, -5), down[r]) << id;
        }
    }
    setByFlush(*in, 14, 1.49); // reads as position 1
    EXPECT_EQ(text(*in, 0, 5), "+12.0 dB");
    setByFlush(*in, 14, 1.5); // position 2
    EXPECT_EQ(text(*in, 0, 5), "+20.0 dB");
}

TEST(Params, TextIsTruncatedAndTerminated) {
    auto in = makeInstance();
    EXPECT_EQ(text(*in, 1, 3, 7), "160 Hz");
    EXPECT_EQ(text(*in, 15, 0, 1), "");
    EXPECT_EQ(text(*in, 3, 5, 5), "Q 0.");
    char untouched = 'k';
    EXPECT_TRUE(params(*in)->value_to_text(in->plugin(), 0, 0, &untouched, 0));
    EXPECT_EQ(untouched, 'k');
}

// Text entry is the inverse of the value text, in the unit each parameter shows; a
// value beyond a knob's reach is its nearest end, a text without a number gives 0.
TEST(Params, TextToValue) {
    auto in = makeInstance(); // range at its default, +/-12 dB
    const struct {
        clap_id id;
        const char* text;
        double v;
    } cases[] = {
        {13, "On", 1},
        {13, "Onward", 1}, // a name that is a prefix of the text
        {13, "Off (bypass)", 0},
        {13, "Off", 0},
        {13, "bypass", 0},
        {14, "+/-12 dB", 1},
        {14, "2", 2},
        {14, "+/-20 dB and more", 2},
        {14, "6", 0}, // the short form of +/-6 dB
        {1, "100 Hz bell", 2},
        {1, "160", 3},
        {1, "9", 3}, // beyond the switch: its last position
        {12, "4 kHz bell (both buttons)", 3},
        {12, "4", 3}, // the short form of the 4 kHz bell
        {12, "12k", 1},
        {0, "dB", 0},
        {0, "", 0},
        {0, "+12 dB", 5},
        {0, "-12.0dB", -5},
        {0, "+12.04 dB", 5}, // prints as the end stop
        {0, "+40 dB", 5},    // beyond reach: the nearest end
        {15, "  -6.5", -6.5},
        {15, "+2e1", 20},
        {15, "-6,5 dB", -6.5}, // a decimal comma
        {15, "+30 dB", 24},
        {15, "inf", 24},
        {15, "-1e999", -24},
        {3, "Q 99", 10},
        {3, "0", 0},
        {3, "7,5", 10}, // Q 7.5 is beyond the narrow end
        {4, "2 kHz", 10},
        {4, "20", 0},
        {4, "5 Hz", 0},
        {4, "knob 7.5", 7.5}, // a plain knob position
        {0, "knob -2", -2},
    };
    for (auto c : cases)
        EXPECT_EQ(fromText(*in, c.id, c.text), c.v) << c.id << " '" << c.text << "'";

    // What a host shows after entering a text.
    const struct {
        clap_id id;
        const char* text;
        const char* shown;
    } shown[] = {
        {0, "-6 dB", "-6.0 dB"},    {0, "3", "+3.0 dB"},       {5, "-11.9 dB", "-11.9 dB"},
        {7, "2.5 kHz", "2.50 kHz"}, {7, "2,5k", "2.50 kHz"},   {4, "300", "300 Hz"},
        {10, "1000 Hz", "1000 Hz"}, {10, "1 kHz", "1.00 kHz"}, {6, "Q 0.9", "Q 0.90"},
        {6, "0.5", "Q 0.50"},       {9, "1/3 oct", "Q 4.32"},  {9, "2 oct", "Q 0.67"},
    };
    for (auto c : shown) {
        std::string t = text(*in, c.id, fromText(*in, c.id, c.text));
        EXPECT_EQ(t.substr(0, std::strlen(c.shown)), c.shown) << c.id << " '" << c.text << "'";
    }
    // The conformance case: a value's text reads back as the same text.
    EXPECT_EQ(text(*in, 5, fromText(*in, 5, text(*in, 5, -4.899).c_str())), "-11.9 dB");

    // A unit the parameter does not show, or not a number at all, is refused.
    for (auto c : {std::pair<clap_id, const char*>{15, "Q 2"},
                   {15, "1 oct"},
                   {0, "3 kHz"},
                   {15, "nan"},
                   {3, "0x10"},
                   {1, "50 Hz"},
                   {4, "3 dB"},
                   {9, "Q 1 Hz"}}) {
        double v = -999;
        EXPECT_FALSE(params(*in)->text_to_value(in->plugin(), c.first, c.second, &v))
            << c.first << " '" << c.second << "'";
    }
}

// Every text the value text prints reads back to a value that prints the same text:
// every parameter over its whole travel, at every range position.
TEST(Params, EveryValueTextReadsBackAsItself) {
    auto in = makeInstance();
    constexpr int STEPS = 2000;
    for (int r = 0; r < 3; ++r) {
        setByFlush(*in, 14, r);
        for (clap_id id = 0; id < 18; ++id) {
            clap_param_info info;
            ASSERT_TRUE(params(*in)->get_info(in->plugin(), id, &info));
            int bad = 0;
            for (int i = 0; i <= STEPS && bad < 5; ++i) {
                double v = info.min_value + (info.max_value - info.min_value) * i / STEPS;
                std::string t = text(*in, id, v);
                double back = 0;
                ASSERT_TRUE(params(*in)->text_to_value(in->plugin(), id, t.c_str(), &back))
                    << id << " '" << t << "'";
                std::string again = text(*in, id, back);
                if (again != t) ++bad;
                EXPECT_EQ(again, t) << "id " << id << " at " << v << ", range " << r;
            }
        }
    }
}

// Every value text reads back, through the host's text-to-value, as a number close
// to what it shows only for the output level; for the switches, as the position.
TEST(Params, SwitchTextsReadBackAsTheirPositions) {
    auto in = makeInstance();
    for (clap_id id : {1u, 12u, 13u, 14u}) {
        clap_param_info info;
        params(*in)->get_info(in->plugin(), id, &info);
        for (int pos = 0; pos <= int(info.max_value); ++pos)
            EXPECT_EQ(fromText(*in, id, text(*in, id, pos).c_str()), pos) << id;
    }
    EXPECT_EQ(fromText(*in, 15, text(*in, 15, -12.5).c_str()), -12.5);
}
