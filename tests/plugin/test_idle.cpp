// The idle state after two seconds of silence, seen through the instance record.
#include <algorithm>
#include <cmath>

#include "fixture.h"
#include "params/hooks.h"
#include "params/instance.h"

using namespace oeqtest;

namespace {
struct Idle : ::testing::Test {
    void SetUp() override {
        in = makeInstance();
        pl = fromClap(in->plugin());
        ASSERT_TRUE(in->activate(48000, 1, 480));
        ASSERT_TRUE(in->start());
        for (clap_id id : {0u, 5u, 11u}) setByFlush(*in, id, 4);
    }
    void silentBlocks(int n) {
        std::fill(p.in(0, 0), p.in(0, 0) + 480, 0.f);
        std::fill(p.in(0, 1), p.in(0, 1) + 480, 0.f);
        for (int i = 0; i < n; ++i) in->process(p);
    }
    std::unique_ptr<oeqhost::Instance> in;
    Plugin* pl = nullptr;
    oeqhost::Process p{{{2}}, {{2}}, 480};
};
} // namespace

TEST_F(Idle, TwoSecondsOfSilenceSuspendAndInputWakesInTheSameBlock) {
    uint32_t seed = 3;
    fillNoise(p, &seed);
    in->process(p);
    EXPECT_GT(pl->cpuLoad.load(), 0.0);
    silentBlocks(200); // 96000 samples, but the first blocks still carry the filter tail
    EXPECT_FALSE(pl->idle.load());
    silentBlocks(20);
    ASSERT_TRUE(pl->idle.load());
    EXPECT_EQ(pl->cpuLoad.load(), 0.0);
    p.clearOutputs(3.f);
    silentBlocks(1);
    for (uint32_t f = 0; f < 480; ++f) ASSERT_EQ(p.out(0, 0)[f], 0.f);

    // Below 1e-6 the instance sleeps on.
    p.in(0, 1)[100] = 0.99e-6f;
    in->process(p);
    EXPECT_TRUE(pl->idle.load());
    // A parameter change while idle resets the count but does not wake.
    p.inEvents.pushParam(15, 3);
    p.in(0, 1)[100] = 0;
    in->process(p);
    p.inEvents.clear();
    EXPECT_TRUE(pl->idle.load());
    EXPECT_EQ(pl->silentSamples, 0);
    // 1e-6 on the right input wakes the block it arrives in.
    p.in(0, 1)[100] = 1e-6f;
    in->process(p);
    EXPECT_FALSE(pl->idle.load());
    float peak = 0;
    for (uint32_t f = 0; f < 480; ++f) peak = std::max(peak, std::fabs(p.out(0, 1)[f]));
    EXPECT_GT(peak, 0.f);
}

TEST_F(Idle, CountIsExactlyTwoSecondsOfSilentBlocks) {
    // From a fresh start nothing rings: 199 blocks of 480 are 95520 samples, one short.
    silentBlocks(199);
    EXPECT_FALSE(pl->idle.load());
    EXPECT_EQ(pl->silentSamples, 95520);
    silentBlocks(1);
    EXPECT_TRUE(pl->idle.load());
}

TEST_F(Idle, RingingOutputIsNotSilence) {
    // A loud block, then silent input: the output (63 samples late, then the filter
    // tail) is still above 3e-5, so the silence count stays at zero.
    uint32_t seed = 9;
    fillNoise(p, &seed);
    in->process(p);
    silentBlocks(1);
    EXPECT_EQ(pl->silentSamples, 0);
}

TEST_F(Idle, ResetWakes) {
    silentBlocks(200);
    ASSERT_TRUE(pl->idle.load());
    in->reset();
    silentBlocks(1);
    EXPECT_FALSE(pl->idle.load());
}

// The idle delay is two seconds at any rate: counted from the end of the filter's tail
// (the half-band pair's 190 host samples at most), in blocks of 5 ms.
TEST(IdleDelay, IsTwoSecondsAtEveryRate) {
    for (double rate : {1000.0, 1234.5678, 44100.0, 2e6}) {
        auto in = makeInstance();
        Plugin* pl = fromClap(in->plugin());
        const uint32_t block = std::max(16u, uint32_t(0.005 * rate));
        ASSERT_TRUE(in->activate(rate, 1, block));
        ASSERT_TRUE(in->start());
        oeqhost::Process p({{2}}, {{2}}, block);
        uint32_t seed = 3;
        fillNoise(p, &seed);
        in->process(p);
        for (uint32_t c = 0; c < 2; ++c) std::fill(p.in(0, c), p.in(0, c) + block, 0.f);
        uint64_t silent = 0;
        while (!pl->idle.load() && silent < uint64_t(3 * rate)) {
            in->process(p);
            silent += block;
        }
        ASSERT_TRUE(pl->idle.load()) << rate;
        const double seconds = double(silent) / rate;
        EXPECT_GE(seconds, 2.0) << rate;
        EXPECT_LE(seconds, 2.0 + (190.0 + 2 * block) / rate) << rate;
    }
}
