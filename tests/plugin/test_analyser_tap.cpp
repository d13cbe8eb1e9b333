// The analyser's tap behind the editor's readTap hook, with the instance record in
// reach: nothing copied until an editor asks for it and after it stops, the input's and
// output's mono sums when it is on, and the audio thread processing while the editor's
// side switches and drains the tap (also run under ThreadSanitizer).
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "fixture.h"
#include "params/instance.h"
#include "shell/analyser_tap.h"

using namespace oeqtest;

namespace {

size_t drainAll(Plugin* pl, std::vector<float>& in, std::vector<float>& out) {
    double rate = 0;
    in.resize(TAP_FRAMES);
    out.resize(TAP_FRAMES);
    return readTap(pl, true, in.data(), out.data(), in.size(), rate);
}

TEST(AnalyserTap, CopiesOnlyWhileOnAndGivesMonoSums) {
    auto in = makeInstance();
    Plugin* pl = fromClap(in->plugin());
    ASSERT_TRUE(in->activate(44100, 1, 256));
    ASSERT_TRUE(in->start());
    oeqhost::Process p({{2}}, {{2}}, 256);
    uint32_t seed = 7;
    for (int b = 0; b < 10; ++b) {
        fillNoise(p, &seed);
        in->process(p);
    }
    EXPECT_EQ(pl->tapRing, nullptr) << "no tap is made before an editor asks";
    EXPECT_EQ(pl->tapLive.load(), nullptr);

    std::vector<float> ti, to;
    double rate = 0;
    EXPECT_EQ(readTap(pl, true, nullptr, nullptr, 0, rate), 0u);
    EXPECT_EQ(rate, 44100);
    ASSERT_NE(pl->tapLive.load(), nullptr);
    fillNoise(p, &seed);
    in->process(p);
    ASSERT_EQ(drainAll(pl, ti, to), 256u);
    for (uint32_t f = 0; f < 256; ++f) {
        ASSERT_EQ(ti[f], 0.5f * (p.in(0, 0)[f] + p.in(0, 1)[f]));
        ASSERT_EQ(to[f], 0.5f * (p.out(0, 0)[f] + p.out(0, 1)[f]));
    }

    readTap(pl, false, nullptr, nullptr, 0, rate);
    const uint64_t published = pl->tapRing->published();
    for (int b = 0; b < 10; ++b) {
        fillNoise(p, &seed);
        in->process(p);
    }
    EXPECT_EQ(pl->tapRing->published(), published) << "nothing copied while off";

    // On again: what an earlier period left is dropped; mono ports give their one channel.
    tapOutput(nullptr, nullptr, nullptr, 0); // no tap, no work
    in->stop();
    in->deactivate();
    oeqhost::Process mono({{1}}, {{1}}, 128);
    EXPECT_EQ(pl->tapRing->capacity(), 32768u);
    ASSERT_TRUE(in->activate(96000, 1, 128));
    EXPECT_EQ(pl->tapLive.load(), nullptr);
    EXPECT_EQ(pl->tapRing->capacity(), 65536u) << "made again at activation for the new rate";
    ASSERT_TRUE(in->start());
    fillNoise(mono, &seed);
    EXPECT_EQ(readTap(pl, true, nullptr, nullptr, 0, rate), 0u);
    EXPECT_EQ(rate, 96000);
    in->process(mono);
    ASSERT_EQ(drainAll(pl, ti, to), 128u);
    for (uint32_t f = 0; f < 128; ++f) {
        ASSERT_EQ(ti[f], mono.in(0, 0)[f]);
        ASSERT_EQ(to[f], mono.out(0, 0)[f]);
    }
}

TEST(AnalyserTap, FullTapDropsBlocksAndTheAudioGoesOn) {
    auto in = makeInstance();
    Plugin* pl = fromClap(in->plugin());
    ASSERT_TRUE(in->activate(48000, 1, 4096));
    ASSERT_TRUE(in->start());
    double rate = 0;
    readTap(pl, true, nullptr, nullptr, 0, rate);
    oeqhost::Process p({{2}}, {{2}}, 4096);
    uint32_t seed = 3;
    for (int b = 0; b < 40; ++b) { // far more than the tap holds, never drained
        fillNoise(p, &seed);
        in->process(p);
    }
    EXPECT_EQ(pl->tapRing->capacity(), 32768u) << "a window and a quarter second at 48 kHz";
    EXPECT_EQ(pl->tapRing->published(), pl->tapRing->capacity()) << "whole blocks while they fit";
    for (uint32_t f = 0; f < 4096; ++f) ASSERT_TRUE(std::isfinite(p.out(0, 0)[f]));
}

// The audio thread processes while the editor's side turns the tap on and off and
// drains it; every frame that arrives is finite and the input's frames keep their order.
TEST(AnalyserTap, AudioThreadAndEditorAtOnce) {
    auto in = makeInstance();
    Plugin* pl = fromClap(in->plugin());
    ASSERT_TRUE(in->activate(48000, 1, 64));
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        ASSERT_TRUE(in->start());
        oeqhost::Process p({{2}}, {{2}}, 64);
        float count = 0;
        while (!stop.load()) {
            for (uint32_t f = 0; f < 64; ++f, ++count) { // a ramp: its mono sum is itself
                p.in(0, 0)[f] = p.in(0, 1)[f] = std::fmod(count, 1 << 20) / float(1 << 20);
            }
            in->process(p);
        }
        in->stop();
    });
    std::vector<float> ti, to;
    bool finite = true, ordered = true;
    size_t frames = 0;
    // At least 300 rounds, and on until some blocks came through: a slow machine (or a
    // sanitizer's) may start the audio thread late. Bounded in time all the same.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int i = 0; i < 300 || (frames < 4096 && std::chrono::steady_clock::now() < deadline);
         ++i) {
        if (i % 50 == 49) {
            double rate = 0;
            readTap(pl, false, nullptr, nullptr, 0, rate);
            std::this_thread::yield();
            continue;
        }
        const size_t n = drainAll(pl, ti, to);
        for (size_t f = 0; f < n; ++f) {
            finite &= std::isfinite(ti[f]) && std::isfinite(to[f]);
            if (f > 0 && ti[f] != 0) ordered &= ti[f] > ti[f - 1];
        }
        frames += n;
        std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_TRUE(finite);
    EXPECT_TRUE(ordered);
    EXPECT_GT(frames, 0u);
}

} // namespace
