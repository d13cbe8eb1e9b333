// What the host hears of the plugin's own changes: the gain texts after a change of the
// range position (a text rescan, only ever from the main thread), and the host's bypass
// switch, which must sound like "EQ on" switched off and keep the latency.
#include <clap/ext/latency.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

using namespace oeqtest;
using oeqhost::Process;

namespace {
constexpr clap_id RANGE = 14, EQ_ON = 13, MID2_GAIN = 5, BYPASS = 16;

// One block on a thread of its own, as a host's audio thread: the plugin cannot tell
// it from the main thread by anything but the calls it may make from it.
void blockOnAudioThread(oeqhost::Instance& in, Process& p) {
    std::thread audio([&] { EXPECT_EQ(in.process(p), CLAP_PROCESS_CONTINUE); });
    audio.join();
}

std::string gainText(oeqhost::Instance& in) {
    char buf[64] = {};
    EXPECT_TRUE(params(in)->value_to_text(in.plugin(), MID2_GAIN, 3.5, buf, sizeof buf));
    return buf;
}
} // namespace

// A range event in a block may be on the audio thread: the plugin asks for a callback
// there and rescans the texts in on_main_thread. Only a change of the position counts.
TEST(Rescan, RangeChangeInABlockRescansTextsFromTheMainThread) {
    auto in = makeInstance(); // every host service called off its thread fails the test
    ASSERT_TRUE(in->activate(48000, 1, 256));
    std::thread([&] { EXPECT_TRUE(in->start()); }).join();
    Process p({{2}}, {{2}}, 256);
    const std::string before = gainText(*in);

    p.inEvents.pushParam(RANGE, 2);
    blockOnAudioThread(*in, p);
    EXPECT_EQ(in->callbackRequests.load(), 1u);
    EXPECT_EQ(in->rescanRequests, 0u) << "no rescan from the audio thread";
    ASSERT_TRUE(in->runCallback());
    EXPECT_EQ(in->rescanRequests, 1u);
    EXPECT_EQ(in->rescanFlags, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    EXPECT_NE(gainText(*in), before) << "the text the host rereads is the new one";
    EXPECT_FALSE(in->runCallback()) << "one callback per request";

    // The same position (2.2 reads as 2), other parameters: no callback, no rescan.
    p.inEvents.clear();
    p.inEvents.pushParam(RANGE, 2.2);
    p.inEvents.pushParam(MID2_GAIN, 1);
    blockOnAudioThread(*in, p);
    // Two changes in one block that end where they began: nothing either.
    p.inEvents.clear();
    p.inEvents.pushParam(RANGE, 0);
    p.inEvents.pushParam(RANGE, 2);
    blockOnAudioThread(*in, p);
    EXPECT_EQ(in->callbackRequests.load(), 1u);

    // A flush while active (the audio thread, between blocks) asks the same way.
    oeqhost::InputEvents ev;
    ev.pushParam(RANGE, 1);
    oeqhost::OutputEvents out;
    std::thread([&] { EXPECT_TRUE(in->flushParams(ev, out)); }).join();
    EXPECT_EQ(in->callbackRequests.load(), 2u);
    EXPECT_EQ(in->rescanRequests, 1u);
    ASSERT_TRUE(in->runCallback());
    EXPECT_EQ(in->rescanRequests, 2u);
    EXPECT_EQ(in->rescanFlags, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    EXPECT_TRUE(in->violations().empty());
}

// A range automated to change position in every block, against a host that does not
// call back for a long time: one callback request stands for all of them until
// on_main_thread has run, which rescans once; the next change asks again.
TEST(Rescan, OneCallbackRequestUntilTheHostCallsBack) {
    auto in = makeInstance();
    ASSERT_TRUE(in->activate(48000, 1, 64));
    Process p({{2}}, {{2}}, 64);
    std::thread audio([&] {
        EXPECT_TRUE(in->start());
        for (int i = 0; i < 2000; ++i) {
            p.inEvents.clear();
            p.inEvents.pushParam(RANGE, i % 3);
            EXPECT_EQ(in->process(p), CLAP_PROCESS_CONTINUE);
        }
    });
    audio.join();
    EXPECT_EQ(in->callbackRequests.load(), 1u);
    EXPECT_EQ(in->rescanRequests, 0u);
    ASSERT_TRUE(in->runCallback());
    EXPECT_EQ(in->rescanRequests, 1u);
    EXPECT_EQ(in->rescanFlags, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    p.inEvents.clear();
    p.inEvents.pushParam(RANGE, 0);
    blockOnAudioThread(*in, p);
    EXPECT_EQ(in->callbackRequests.load(), 2u);
    ASSERT_TRUE(in->runCallback());
    EXPECT_EQ(in->rescanRequests, 2u);
}

TEST(Rescan, RangeChangeByAnInactiveFlushAndWithoutHostParams) {
    auto in = makeInstance();
    setByFlush(*in, RANGE, 0);
    ASSERT_TRUE(in->runCallback());
    EXPECT_EQ(in->rescanRequests, 1u);
    EXPECT_EQ(in->rescanFlags, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    // A host without "clap.params" is asked for nothing it lacks; the callback is harmless.
    oeqhost::HostOptions o;
    o.offerParams = false;
    auto quiet = makeInstance(o);
    setByFlush(*quiet, RANGE, 2);
    EXPECT_TRUE(quiet->runCallback());
    EXPECT_EQ(quiet->rescanRequests, 0u);
    EXPECT_EQ(value(*quiet, RANGE), 2);
}

namespace {
// The left output of `blocks` blocks of noise into a fresh 48 kHz instance whose mid 2
// gain is at +5 (after loading `state`, when given), with `events` applied in block `at`.
std::vector<float> run(const std::vector<std::pair<clap_id, double>>& events, int at,
                       int blocks = 40, const std::string& state = "") {
    auto in = makeInstance();
    if (!state.empty()) {
        EXPECT_TRUE(in->loadState(state));
    }
    setByFlush(*in, MID2_GAIN, 5);
    EXPECT_TRUE(in->activate(48000, 1, 256));
    EXPECT_TRUE(in->start());
    Process p({{2}}, {{2}}, 256);
    uint32_t seed = 1;
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        p.inEvents.clear();
        if (b == at)
            for (auto& e : events) p.inEvents.pushParam(e.first, e.second);
        fillNoise(p, &seed, 0.25f);
        in->process(p);
        out.insert(out.end(), p.out(0, 0), p.out(0, 0) + 256);
    }
    auto lat = in->ext<clap_plugin_latency>(CLAP_EXT_LATENCY);
    EXPECT_EQ(lat->get(in->plugin()), 63u) << "the bypass keeps the latency";
    return out;
}
} // namespace

// The host's bypass takes the same way out as "EQ on": bit for bit the same output,
// crossfade included; either one alone is enough, and the latency stays 63 samples.
TEST(Bypass, SoundsAsEqOnSwitchedOffWithTheSameLatency) {
    const std::vector<float> eq = run({}, -1);
    const std::vector<float> off = run({{EQ_ON, 0}}, 10);
    const std::vector<float> bypassed = run({{BYPASS, 1}}, 10);
    const std::vector<float> both = run({{BYPASS, 1}, {EQ_ON, 0}}, 10);
    ASSERT_EQ(off.size(), bypassed.size());
    EXPECT_EQ(bypassed, off);
    EXPECT_EQ(both, off);
    // Before the switch the three are the equaliser; after it, not.
    EXPECT_TRUE(std::equal(eq.begin(), eq.begin() + 10 * 256, bypassed.begin()));
    EXPECT_NE(std::vector<float>(eq.end() - 256, eq.end()),
              std::vector<float>(bypassed.end() - 256, bypassed.end()));
    // The bypassed output is the input 63 samples late: the dry path of the channel.
    uint32_t seed = 1;
    Process p({{2}}, {{2}}, 256);
    std::vector<float> input;
    for (int b = 0; b < 40; ++b) {
        fillNoise(p, &seed, 0.25f);
        input.insert(input.end(), p.in(0, 0), p.in(0, 0) + 256);
    }
    for (size_t i = 30 * 256; i < input.size(); ++i)
        ASSERT_NEAR(bypassed[i], input[i - 63], 1e-6) << i;
}

// One threshold for the host's bypass: from 0.5 up its text is "On" and the signal goes
// dry, whether the value comes from an event or from a saved state.
TEST(Bypass, TextSoundAndStateAgreeAtEveryValue) {
    const std::vector<float> eq = run({}, -1, 12);
    const std::vector<float> off = run({{EQ_ON, 0}}, 2, 12);
    auto in = makeInstance();
    std::string state;
    ASSERT_TRUE(in->saveState(&state));
    const size_t line = state.find("16=0\n");
    ASSERT_NE(line, std::string::npos);
    for (double v : {0.0, 0.25, 0.49999999, 0.5, 0.50000001, 0.75, 1.0}) {
        const bool bypassed = v >= 0.5;
        char buf[32] = {};
        ASSERT_TRUE(params(*in)->value_to_text(in->plugin(), BYPASS, v, buf, sizeof buf));
        EXPECT_STREQ(buf, bypassed ? "On" : "Off") << v;
        EXPECT_EQ(run({{BYPASS, v}}, 2, 12), bypassed ? off : eq) << v;
        char l[48];
        std::snprintf(l, sizeof l, "16=%.17g\n", v);
        const std::string saved = state.substr(0, line) + l + state.substr(line + 5);
        EXPECT_EQ(run({}, -1, 12, saved), bypassed ? run({{EQ_ON, 0}}, 0, 12) : eq) << saved;
    }
}

// Text entry for the host's bypass: its two names in any case, or a number; any other
// word is refused (not read as "Off").
TEST(Bypass, ReadsOnAndOffInAnyCaseAndRefusesOtherWords) {
    auto in = makeInstance();
    const struct {
        const char* text;
        double v;
    } good[] = {{"On", 1},  {"on", 1},    {"ON", 1},  {"oN", 1},    {" on ", 1},
                {"Off", 0}, {"off", 0},   {"OFF", 0}, {"oFf", 0},   {"0", 0},
                {"1", 1},   {"0.5", 0.5}, {"7", 1},   {"knob 1", 1}};
    for (auto c : good) {
        double v = -1;
        EXPECT_TRUE(params(*in)->text_to_value(in->plugin(), BYPASS, c.text, &v)) << c.text;
        EXPECT_EQ(v, c.v) << c.text;
    }
    for (const char* t : {"Onward", "o", "of", "yes", "no", "true", "bypass", "bypassed",
                          "Off (bypass)", "", "nan", "1 dB"}) {
        double v = -1;
        EXPECT_FALSE(params(*in)->text_to_value(in->plugin(), BYPASS, t, &v)) << "'" << t << "'";
    }
}
