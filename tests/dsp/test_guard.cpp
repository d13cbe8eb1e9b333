// Bad input: NaN or infinite samples must not poison the recursive sections. They enter
// as silence, and a history that is non-finite anyway is cleared before the next block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/channel.h"

namespace {

std::vector<float> tone(size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = float(0.5 * std::sin(0.03 * i) + 0.2 * std::sin(0.7 * i));
    return v;
}

oeq::Setting busy() {
    oeq::Setting s;
    const double g[5] = {1, -0.6, 0.8, -1, 0.7};
    for (int k = 0; k < 5; ++k) s.gain[k] = g[k];
    s.q[0] = 1;
    s.range = 2;
    return s;
}

TEST(BadInput, NonFiniteSamplesActAsSilence) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    for (double rate : {48000.0, 96000.0}) {
        for (float b : bad) {
            oeq::Channel hit, clean;
            hit.prepare(rate);
            clean.prepare(rate);
            std::vector<float> in = tone(6000), ref = in;
            for (int i = 1000; i < 1010; ++i) in[i] = b, ref[i] = 0;
            in[3333] = b, ref[3333] = 0;
            oeq::Setting s = busy();
            for (size_t i = 0; i < in.size(); i += 256) {
                const int n = int(std::min<size_t>(256, in.size() - i));
                if (i == 2048) s.gain[2] = -0.2; // a glide across the bad samples
                hit.process(in.data() + i, n, s);
                clean.process(ref.data() + i, n, s);
            }
            for (size_t i = 0; i < in.size(); ++i) {
                ASSERT_TRUE(std::isfinite(in[i])) << i;
                ASSERT_EQ(in[i], ref[i]) << i; // exactly as if the bad samples were zeros
            }
        }
    }
}

TEST(BadInput, PoisonedHistoryIsClearedBeforeTheNextBlock) {
    oeq::Channel ch;
    ch.prepare(44100);
    std::vector<float> in = tone(512);
    ch.process(in.data(), 256, busy());
    ch.bq[2].y1 = std::numeric_limits<double>::quiet_NaN();
    ch.hi[1].x2 = std::numeric_limits<double>::infinity();
    ch.process(in.data() + 256, 256, busy());
    for (float v : in) ASSERT_TRUE(std::isfinite(v));
    // Silence after a cleared history: the output dies away (slow 40 Hz poles).
    std::vector<float> quiet(4096, 0.0f);
    ch.process(quiet.data(), 4096, busy());
    for (float v : quiet) ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(std::fabs(quiet.back()), 1e-3);
}

} // namespace
