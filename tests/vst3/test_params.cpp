// The sixteen parameters through the controller: information, normalised mapping,
// texts both ways, and values arriving as parameter changes in blocks.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fixture.h"

using namespace oeqvsttest;
using Steinberg::kInvalidArgument;

namespace {
std::u16string text(Vst::IEditController* c, Vst::ParamID id, double normalized) {
    Vst::String128 s{};
    EXPECT_EQ(c->getParamStringByValue(id, normalized, s), kResultOk) << id;
    return std::u16string(reinterpret_cast<const char16_t*>(s));
}
double fromText(Vst::IEditController* c, Vst::ParamID id, const std::u16string& t) {
    Vst::String128 s{};
    t.copy(reinterpret_cast<char16_t*>(s), 127);
    double v = -1;
    EXPECT_EQ(c->getParamValueByString(id, s, v), kResultOk) << id;
    return v;
}
} // namespace

TEST(Params, InformationMatchesTheClapParameters) {
    auto p = makePlugin();
    Vst::IEditController* c = p->controller;
    ASSERT_EQ(c->getParameterCount(), 18);
    // Switches: step count = positions - 1, shown as lists; the bypass is one step.
    const int32 steps[18] = {0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 1, 2, 0, 1, 4};
    const double defaults[18] = {0.5, 0,   0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5,
                                 0.5, 0.5, 0.5, 0,   1,   0.5, 0.5, 0,   0};
    for (int32 i = 0; i < 18; ++i) {
        Vst::ParameterInfo info;
        ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, Vst::ParamID(i)); // VST3 id = CLAP id
        EXPECT_EQ(info.stepCount, steps[i]) << i;
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, defaults[i]) << i;
        EXPECT_EQ(info.flags & Vst::ParameterInfo::kCanAutomate, Vst::ParameterInfo::kCanAutomate);
        EXPECT_EQ((info.flags & Vst::ParameterInfo::kIsList) != 0, steps[i] > 0 && i != 16) << i;
        // Only the host's bypass is the host's bypass.
        EXPECT_EQ((info.flags & Vst::ParameterInfo::kIsBypass) != 0, i == 16) << i;
        EXPECT_EQ(info.unitId, Vst::kRootUnitId);
    }
    Vst::ParameterInfo info;
    ASSERT_EQ(c->getParameterInfo(15, info), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.title)), u"Output level (dB)");
    ASSERT_EQ(c->getParameterInfo(16, info), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.title)), u"Bypass");
    ASSERT_EQ(c->getParameterInfo(17, info), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.title)), u"Channels");
    EXPECT_EQ(c->getParameterInfo(18, info), kInvalidArgument);
    EXPECT_EQ(c->getParameterInfo(-1, info), kInvalidArgument);
}

TEST(Params, NormalisedValuesRunLinearlyOverTheRange) {
    auto p = makePlugin();
    Vst::IEditController* c = p->controller;
    EXPECT_DOUBLE_EQ(c->normalizedParamToPlain(OUTPUT, 0.375), -6);
    EXPECT_DOUBLE_EQ(c->plainParamToNormalized(OUTPUT, -6), 0.375);
    EXPECT_DOUBLE_EQ(c->plainParamToNormalized(OUTPUT, 99), 1);
    EXPECT_DOUBLE_EQ(c->normalizedParamToPlain(LOW_FREQ, 0.6), 2); // nearest step
    EXPECT_DOUBLE_EQ(c->plainParamToNormalized(RANGE, 1), 0.5);
    EXPECT_DOUBLE_EQ(c->normalizedParamToPlain(99, 0.25), 0.25); // unknown: as given
    EXPECT_DOUBLE_EQ(c->getParamNormalized(OUTPUT), 0.5);
    EXPECT_EQ(c->setParamNormalized(OUTPUT, outputNorm(-6)), kResultOk);
    EXPECT_DOUBLE_EQ(c->getParamNormalized(OUTPUT), outputNorm(-6));
    EXPECT_NE(c->setParamNormalized(99, 0.5), kResultOk);
    EXPECT_NE(c->setParamNormalized(OUTPUT, std::nan("")), kResultOk);
    EXPECT_EQ(c->getParamNormalized(99), 0);
    // Set while inactive, the value is in the plugin's state at once.
    EXPECT_NE(p->saveState().find("15=-6\n"), std::string::npos);
}

TEST(Params, TextsBothWaysThroughThePlugin) {
    auto p = makePlugin();
    Vst::IEditController* c = p->controller;
    EXPECT_EQ(text(c, OUTPUT, 0.5), u"+0.0 dB");
    EXPECT_EQ(text(c, OUTPUT, outputNorm(-6)), u"-6.0 dB");
    EXPECT_EQ(text(c, EQ_ON, 1), u"On");
    EXPECT_EQ(text(c, EQ_ON, 0), u"Off (bypass)");
    EXPECT_EQ(text(c, 16, 1), u"On");
    EXPECT_EQ(text(c, 16, 0), u"Off");
    EXPECT_EQ(text(c, LOW_FREQ, 1), u"160 Hz bell (both buttons)");
    EXPECT_EQ(text(c, 3, 0), u"Q 0.18 (5.00 oct)");
    EXPECT_EQ(text(c, 0, 1), u"+12.0 dB"); // gain knob at +5 under the default range
    EXPECT_DOUBLE_EQ(fromText(c, OUTPUT, u"-6"), outputNorm(-6));
    EXPECT_DOUBLE_EQ(fromText(c, RANGE, u"+/-12 dB"), 0.5);
    EXPECT_DOUBLE_EQ(fromText(c, EQ_ON, u"Off (bypass)"), 0);
    EXPECT_DOUBLE_EQ(fromText(c, LOW_FREQ, u"100 Hz bell"), 2.0 / 3);
    EXPECT_DOUBLE_EQ(fromText(c, OUTPUT, u"99"), 1); // clamped into 0..1
    // Each text read back is the value it was made from.
    for (double v : {0.0, 0.25, 0.6, 1.0})
        EXPECT_DOUBLE_EQ(fromText(c, OUTPUT, text(c, OUTPUT, v)), v);
    Vst::String128 s{};
    double v = 0;
    EXPECT_EQ(c->getParamStringByValue(18, 0.5, s), kInvalidArgument);
    EXPECT_EQ(c->getParamStringByValue(OUTPUT, 0.5, nullptr), kInvalidArgument);
    EXPECT_EQ(c->getParamValueByString(18, s, v), kInvalidArgument);
    EXPECT_EQ(c->getParamValueByString(OUTPUT, nullptr, v), kInvalidArgument);
}

TEST(Params, ChangesInBlocksReachThePlugin) {
    auto p = makePlugin();
    ASSERT_TRUE(p->start(48000, 256));
    oeqvsthost::Block b(2, 2, 256);
    oeqvsthost::ParamChanges ch;
    // Points at sample offsets: the plugin takes each in time order, the last one wins.
    ch.add(OUTPUT, 0, 0);
    ch.add(OUTPUT, 100, 1);
    ch.add(OUTPUT, 200, outputNorm(-6));
    ch.add(EQ_ON, 17, 0);
    ch.add(LOW_FREQ, 9999, 1); // an offset past the block counts as its last sample
    ch.add(99, 5, 1);          // unknown parameter: skipped
    ASSERT_EQ(p->process(b.data(&ch)), kResultOk);
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(OUTPUT), outputNorm(-6));
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(EQ_ON), 0);
    const std::string st = p->saveState();
    EXPECT_NE(st.find("15=-6\n"), std::string::npos) << st;
    EXPECT_NE(st.find("13=0\n"), std::string::npos);
    EXPECT_NE(st.find("1=3\n"), std::string::npos);
    // A block of no samples carries values too (a host's parameter flush).
    ch.clear();
    ch.add(OUTPUT, 0, outputNorm(12));
    ASSERT_EQ(p->process(b.data(&ch, 0)), kResultOk);
    EXPECT_NE(p->saveState().find("15=12\n"), std::string::npos);
    // The new level is heard: -6 dB of a steady input settles to half amplitude...
    ch.clear();
    ch.add(OUTPUT, 0, outputNorm(-6));
    for (int blk = 0; blk < 40; ++blk) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i) b.in(c)[i] = (i % 2) ? 0.25f : -0.25f;
        ASSERT_EQ(p->process(b.data(blk == 0 ? &ch : nullptr)), kResultOk);
    }
    EXPECT_NEAR(std::abs(b.out(0)[255]), 0.25 * std::pow(10, -6 / 20.0), 0.01);
}

// A value that is not a finite number moves nothing: a queue point in a block (which
// would otherwise map to the low end: -24 dB, EQ off, range +/-6, low gain -5) and a
// value the host sets on the controller, while inactive and while processing.
TEST(Params, NonFiniteValuesMoveNothing) {
    const double bad[] = {std::nan(""), INFINITY, -INFINITY};
    const Vst::ParamID ids[] = {0, EQ_ON, RANGE, OUTPUT};
    const double defaults[] = {0.5, 1, 0.5, 0.5}; // normalised
    auto p = makePlugin();
    const std::string before = p->saveState();
    for (double v : bad)
        for (Vst::ParamID id : ids)
            EXPECT_NE(p->controller->setParamNormalized(id, v), kResultOk) << id << " " << v;
    EXPECT_EQ(p->saveState(), before);
    ASSERT_TRUE(p->start(48000, 64));
    oeqvsthost::Block b(2, 2, 64);
    oeqvsthost::ParamChanges ch;
    for (double v : bad)
        for (Vst::ParamID id : ids) ch.add(id, 0, v);
    ch.add(3, 0, 0.6); // Mid 1 Q: a good point before a bad one still goes in
    ch.add(3, 10, std::nan(""));
    for (int blk = 0; blk < 8; ++blk) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 64; ++i) b.in(c)[i] = 0.25f;
        ASSERT_EQ(p->process(b.data(blk == 0 ? &ch : nullptr)), kResultOk);
    }
    for (size_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(ids[i]), defaults[i]) << ids[i];
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(3), 0.6);
    std::string expected = before;
    expected.replace(expected.find("\n3=5\n"), 5, "\n3=6\n");
    EXPECT_EQ(p->saveState(), expected);
    for (double v : bad) EXPECT_NE(p->controller->setParamNormalized(OUTPUT, v), kResultOk);
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(OUTPUT), 0.5);
    // The output level stayed at 0 dB: a steady input comes out at its own level.
    EXPECT_NEAR(b.out(0)[63], 0.25f, 0.01f);
}

// "Channels" through the VST3 faces: a list of five, chosen by a parameter change in a
// block; on "Mid" a pure side signal passes as it came in (63 samples later) while the
// same boost changes a pure mid signal; the state carries the choice.
TEST(Params, ChannelsChoosesThePartTheEqualiserWorksOn) {
    constexpr Vst::ParamID CHANNELS = 17;
    auto p = makePlugin();
    Vst::IEditController* c = p->controller;
    EXPECT_EQ(text(c, CHANNELS, 0), u"Stereo");
    EXPECT_EQ(text(c, CHANNELS, 0.25), u"Mid");
    EXPECT_EQ(text(c, CHANNELS, 1), u"Right");
    ASSERT_TRUE(p->start(48000, 256));
    oeqvsthost::Block b(2, 2, 256);
    oeqvsthost::ParamChanges ch;
    ch.add(CHANNELS, 0, 0.25); // Mid
    ch.add(0, 0, 0.9);         // a low boost
    ch.add(5, 0, 0.1);         // a mid cut
    std::vector<float> in, outL, outR;
    for (int blk = 0; blk < 8; ++blk) {
        for (int f = 0; f < 256; ++f) {
            const float x = 0.3f * float(std::sin(0.05 * (blk * 256 + f)));
            b.in(0)[f] = x, b.in(1)[f] = -x;
            in.push_back(x);
        }
        ASSERT_EQ(p->process(b.data(blk == 0 ? &ch : nullptr)), kResultOk);
        outL.insert(outL.end(), b.out(0), b.out(0) + 256);
        outR.insert(outR.end(), b.out(1), b.out(1) + 256);
    }
    for (size_t i = 63; i < in.size(); ++i) {
        ASSERT_EQ(outL[i], in[i - 63]) << i;
        ASSERT_EQ(outR[i], -in[i - 63]) << i;
    }
    // The same boost on a pure mid signal does change it.
    float change = 0;
    for (int blk = 0; blk < 4; ++blk) {
        for (int f = 0; f < 256; ++f) b.in(0)[f] = b.in(1)[f] = 0.3f * float(std::sin(0.01 * f));
        ASSERT_EQ(p->process(b.data()), kResultOk);
        for (int f = 64; f < 256; ++f)
            change =
                std::max(change, std::fabs(b.out(0)[f] - 0.3f * float(std::sin(0.01 * (f - 63)))));
    }
    EXPECT_GT(change, 0.01f);
    EXPECT_NE(p->saveState().find("\n17=1\n"), std::string::npos);
}
