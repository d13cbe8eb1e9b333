// Channel processing: latency and flatness of the half-band pair, the bypass ramp, the
// glides, the high-band crossfade, snapping, empty blocks. Every case runs on the shipped
// channel and on the literal reading, so both are held to the same figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "dsp/channel.h"
#include "dsp/halfband.h"
#include "tests/reference/reference.h"

namespace {

template <class C> class ChannelTest : public ::testing::Test {};
using Channels = ::testing::Types<oeq::Channel, oeqref::Channel>;
TYPED_TEST_SUITE(ChannelTest, Channels);

void designWith(const oeq::Channel&, oeq::Biquad& b, const oeq::Band& band, double fs) {
    oeq::design(b, band, fs);
}
void designWith(const oeqref::Channel&, oeqref::Biquad& b, const oeq::Band& band, double fs) {
    oeqref::design(b, band, fs);
}

// Runs in through ch in blocks of the given size with one setting.
template <class C>
std::vector<float> run(C& ch, std::vector<float> buf, const oeq::Setting& s, int block = 64) {
    for (size_t i = 0; i < buf.size(); i += block) {
        const int n = static_cast<int>(std::min<size_t>(block, buf.size() - i));
        ch.process(buf.data() + i, n, s);
    }
    return buf;
}

std::vector<float> impulse(size_t n) {
    std::vector<float> v(n, 0.0f);
    v[0] = 1;
    return v;
}

size_t peakIndex(const std::vector<float>& v) {
    size_t k = 0;
    for (size_t i = 1; i < v.size(); ++i)
        if (std::fabs(v[i]) > std::fabs(v[k])) k = i;
    return k;
}

TYPED_TEST(ChannelTest, LatencyIs63AtFactor2WithEqOnAndOffAndNoneAtFactor1) {
    for (double rate : {44100.0, 48000.0, 79999.0}) {
        for (bool on : {true, false}) {
            TypeParam ch;
            ch.prepare(rate);
            EXPECT_EQ(ch.factor, 2);
            EXPECT_EQ(ch.latency(), 63);
            oeq::Setting s;
            s.on = on;
            std::vector<float> out = run(ch, impulse(256), s);
            EXPECT_EQ(peakIndex(out), 63u) << rate << " on " << on;
            EXPECT_NEAR(out[63], 1.0, on ? 0.5 : 0.0);
            if (!on) {
                for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], i == 63 ? 1.0f : 0.0f);
            }
        }
    }
    for (double rate : {80000.0, 96000.0, 192000.0}) {
        TypeParam ch;
        ch.prepare(rate);
        EXPECT_EQ(ch.factor, 1);
        EXPECT_EQ(ch.latency(), 0);
        std::vector<float> in(200);
        for (size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.37 * i) * 0.5f;
        std::vector<float> out = run(ch, in, oeq::Setting{});
        for (size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(out[i], in[i], 1e-6) << i;
    }
}

TYPED_TEST(ChannelTest, FlatWithinOneHundredthDbTo20kAt48k) {
    TypeParam ch;
    ch.prepare(48000);
    const std::vector<float> h = run(ch, impulse(1024), oeq::Setting{});
    double worst = 0;
    for (double f = 10; f <= 20000; f += 50) {
        std::complex<double> H = 0;
        for (size_t i = 0; i < h.size(); ++i)
            H += double(h[i]) * std::polar(1.0, -2 * M_PI * f * i / 48000);
        worst = std::fmax(worst, std::fabs(20 * std::log10(std::abs(H))));
    }
    EXPECT_LT(worst, 0.01);
    // Above 20 kHz the half-band transition band takes over: falling towards 24 kHz.
    double prev = 0;
    for (double f = 22500; f < 24000; f += 500) {
        std::complex<double> H = 0;
        for (size_t i = 0; i < h.size(); ++i)
            H += double(h[i]) * std::polar(1.0, -2 * M_PI * f * i / 48000);
        const double db = 20 * std::log10(std::abs(H));
        EXPECT_LT(db, prev + 1e-6) << f;
        prev = db;
    }
    EXPECT_LT(prev, -3);
}

double smoothstep(double r) {
    return r * r * (3 - 2 * r);
}

TYPED_TEST(ChannelTest, BypassRampIsA960SampleSmoothstepAndReverses) {
    std::vector<float> in(4000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.5f * std::sin(0.05 * i) + 0.3f * std::sin(1.3 * i);
    oeq::Setting on, off;
    on.gain[1] = 0.8; // a boost so wet and dry differ
    off = on;
    off.on = false;
    TypeParam wet, dry, sw;
    for (TypeParam* c : {&wet, &dry, &sw}) c->prepare(48000);
    const std::vector<float> w = run(wet, in, on, 1);
    const std::vector<float> d = run(dry, in, off, 1);
    // Switch off at sample 1000, back on at 1480 (halfway), off again at 3000.
    std::vector<float> buf = in;
    std::vector<double> ramp(in.size());
    for (size_t i = 0; i < buf.size(); ++i) {
        const bool isOn = i < 1000 || (i >= 1480 && i < 3000);
        sw.process(&buf[i], 1, isOn ? on : off);
        ramp[i] = sw.onRamp;
    }
    for (size_t i = 0; i < buf.size(); ++i) {
        double expect;
        if (i < 1000)
            expect = 1;
        else if (i < 1480)
            expect = 1 - (i - 999) / 960.0;
        else if (i < 3000)
            expect = std::fmin(0.5 + (i - 1479) / 960.0, 1.0);
        else
            expect = std::fmax(1 - (i - 2999) / 960.0, 0.0);
        ASSERT_NEAR(ramp[i], expect, 1e-9) << i;
        const double m = smoothstep(ramp[i]);
        ASSERT_NEAR(buf[i], d[i] + (w[i] - d[i]) * m, 2e-6) << i;
    }
    EXPECT_EQ(ramp[1000 + 958], ramp[1000 + 958]); // no NaN
    EXPECT_EQ(ramp[2999 + 960], 0.0);              // fully off 960 samples after the switch
    EXPECT_EQ(ramp[3999], 0.0);
}

TYPED_TEST(ChannelTest, GainStepGlidesWith20msTimeConstant) {
    for (double rate : {48000.0, 96000.0}) {
        TypeParam ch;
        ch.prepare(rate);
        oeq::Setting a, b;
        b.gain[1] = 1; // 0 -> +12 dB at range 1
        float x = 0;
        ch.process(&x, 1, a);
        std::vector<int> redesigns;
        double prevB0 = ch.bq[1].b0;
        const int n20ms = static_cast<int>(0.02 * rate);
        for (int i = 0; i < n20ms; ++i) {
            ch.process(&x, 1, b);
            if (ch.bq[1].b0 != prevB0) redesigns.push_back(i);
            prevB0 = ch.bq[1].b0;
        }
        EXPECT_NEAR(ch.cur[1][2], 12 * (1 - std::exp(-1.0)), 0.05) << rate;
        EXPECT_NEAR(ch.cur[1][2], 7.59, 0.05);
        const int every = rate < 80000 ? 8 : 16;
        ASSERT_GT(redesigns.size(), 10u);
        for (size_t k = 1; k < redesigns.size(); ++k)
            EXPECT_EQ(redesigns[k] - redesigns[k - 1], every);
        // The section matches a fresh design of the smoothed values.
        auto copy = ch.bq[1];
        designWith(ch, copy,
                   {std::exp(ch.cur[1][0]), std::exp(ch.cur[1][1]), ch.cur[1][2], oeq::Bell},
                   ch.innerRate);
        EXPECT_EQ(copy.b0, ch.bq[1].b0);
        EXPECT_EQ(copy.a1, ch.bq[1].a1);
        // Other bands never moved.
        EXPECT_EQ(ch.cur[2][2], 0.0);
    }
}

TYPED_TEST(ChannelTest, HighSwitchCrossfadesAndASecondSwitchWaits) {
    TypeParam ch;
    ch.prepare(48000);
    oeq::Setting shelf, bell;
    shelf.gain[4] = bell.gain[4] = 0.6;
    bell.high = 1;
    float x = 0.25f;
    ch.process(&x, 1, shelf);
    EXPECT_EQ(ch.fadeDir, 0);
    EXPECT_EQ(ch.hiBand[0].kind, oeq::HighShelf);
    ch.process(&x, 1, bell); // loads hi[1], does not move yet
    EXPECT_EQ(ch.fadeDir, 1);
    EXPECT_EQ(ch.fade, 0.0);
    EXPECT_EQ(ch.hiBand[1].kind, oeq::Bell);
    EXPECT_EQ(ch.hiBand[1].freq, 12000.0);
    for (int i = 1; i <= 300; ++i) {
        ch.process(&x, 1, bell);
        ASSERT_NEAR(ch.fade, i / 960.0, 1e-9);
    }
    // Back to the shelf while fading: the fade towards the bell finishes first.
    for (int i = 301; i < 960; ++i) {
        ch.process(&x, 1, shelf);
        ASSERT_NEAR(ch.fade, i / 960.0, 1e-9);
        ASSERT_EQ(ch.fadeDir, 1);
        ASSERT_EQ(ch.hiBand[0].kind, oeq::HighShelf);
        ASSERT_EQ(ch.hiBand[1].kind, oeq::Bell);
    }
    ch.process(&x, 1, shelf);
    EXPECT_EQ(ch.fade, 1.0);
    EXPECT_EQ(ch.fadeDir, 0);
    ch.process(&x, 1, shelf); // now the second crossfade starts, back towards hi[0]
    EXPECT_EQ(ch.fadeDir, -1);
    EXPECT_EQ(ch.hiBand[0].kind, oeq::HighShelf);
    EXPECT_EQ(ch.fade, 1.0);
    for (int i = 1; i <= 960; ++i) ch.process(&x, 1, shelf);
    EXPECT_EQ(ch.fade, 0.0);
    EXPECT_EQ(ch.fadeDir, 0);
}

TYPED_TEST(ChannelTest, FirstBlockAfterPrepareOrResetSnaps) {
    TypeParam ch;
    ch.prepare(44100);
    EXPECT_FALSE(ch.ready);
    oeq::Setting s;
    s.gain[0] = 1;
    s.gain[2] = -0.5;
    s.freq[1] = 0.2;
    s.q[1] = 0.9;
    s.high = 2;
    s.gain[4] = 0.3;
    s.on = false;
    std::vector<float> noise(300);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = std::sin(i * 12.9898) * 0.7f;
    run(ch, noise, s, 100);
    oeq::Band b[5];
    oeq::bands(s, b);
    EXPECT_TRUE(ch.ready);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(ch.cur[k][2], b[k].gain) << k;
    EXPECT_EQ(ch.cur[2][0], std::log(b[2].freq));
    EXPECT_EQ(ch.cur[2][1], std::log(b[2].q));
    EXPECT_EQ(ch.hiBand[0].freq, 8000.0);
    EXPECT_EQ(ch.hiBand[1].freq, 8000.0);
    EXPECT_EQ(ch.fadeDir, 0);
    EXPECT_EQ(ch.onRamp, 0.0); // snapped straight to bypass
    std::remove_reference_t<decltype(ch.bq[0])> fresh;
    designWith(ch, fresh, b[0], ch.innerRate);
    EXPECT_EQ(fresh.b0, ch.bq[0].b0);
    EXPECT_EQ(fresh.b2, ch.bq[0].b2);

    // Reset: silent history, snapped to the new setting at once.
    oeq::Setting t;
    t.gain[3] = 1;
    ch.reset(t);
    oeq::bands(t, b);
    EXPECT_EQ(ch.cur[3][2], b[3].gain);
    EXPECT_EQ(ch.onRamp, 1.0);
    std::vector<float> out = run(ch, std::vector<float>(500, 0.0f), t);
    for (float v : out) EXPECT_EQ(v, 0.0f);
}

// A reset to another setting, then blocks with the setting the channel had settled on
// before: it glides back from the reset's values, as from any other change.
TYPED_TEST(ChannelTest, AfterAResetTheEarlierSettingGlidesBack) {
    TypeParam ch;
    ch.prepare(48000);
    oeq::Setting s;
    s.gain[1] = 1;
    s.gain[4] = -1;
    run(ch, std::vector<float>(256, 0.1f), s); // the first block snaps: settled at s
    oeq::Band bs[5], bt[5];
    oeq::bands(s, bs);
    ch.reset(oeq::Setting{});
    oeq::bands(oeq::Setting{}, bt);
    run(ch, std::vector<float>(64, 0.1f), s);
    for (int k : {1, 4}) {
        const double g = ch.cur[k][2];
        EXPECT_GT(std::fabs(g - bt[k].gain), 0.01) << k;          // left the reset's value
        EXPECT_GT(std::fabs(g - bs[k].gain), 0.01) << k;          // still on its way
        EXPECT_GT((g - bt[k].gain) * (bs[k].gain - g), 0.0) << k; // between the two
    }
}

TYPED_TEST(ChannelTest, EmptyBlockOnlyMakesTheChannelReady) {
    TypeParam ch;
    ch.prepare(48000);
    float buf[4] = {1, 2, 3, 4};
    oeq::Setting s;
    s.gain[1] = 0.5;
    ch.process(buf, 0, s);
    EXPECT_TRUE(ch.ready);
    EXPECT_EQ(ch.cur[1][2], oeq::gainDb(0.5, 1));
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[3], 4);
    ch.process(nullptr, 0, s);
    ch.process(buf, -5, s);
    EXPECT_EQ(buf[1], 2);
}

// A busy session: blocks of odd sizes, every knob gliding, the high switch moved during
// crossfades, the bypass toggled mid-ramp, range changes. The shipped channel must follow
// the literal reading sample for sample, up to the last bits of its designs. Low sections
// at 192 kHz have poles so close to z = 1 that a coefficient's rounding (1e-16) is
// amplified about 1e12 times on its way to the output: there any two correct
// implementations differ by around 1e-4 of the signal peak.
TEST(ChannelMatch, ShippedFollowsTheLiteralReading) {
    for (int level = 0; level <= oeq::widestKernel(); ++level)
        for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
            oeq::Channel opt;
            oeqref::Channel ref;
            opt.prepare(rate);
            ref.prepare(rate);
            opt.useKernel(level); // each build this CPU can run, SSE2 up
            unsigned seed = 12345;
            auto rnd = [&]() {
                seed = seed * 1664525u + 1013904223u;
                return (seed >> 8) / double(1 << 24);
            };
            oeq::Setting s;
            double worst = 0, peak = 0;
            const int sizes[] = {1, 7, 64, 333, 0, 128, 5, 2048, 16};
            int blk = 0;
            for (int total = 0; total < int(rate * 0.6);) {
                if (blk % 3 == 0) { // a new setting every third block
                    for (double& g : s.gain) g = rnd() * 2 - 1;
                    for (double& q : s.q) q = rnd();
                    for (double& f : s.freq) f = rnd();
                    s.low = int(rnd() * 4);
                    if (rnd() < 0.4) s.high = int(rnd() * 4);
                    if (rnd() < 0.2) s.on = !s.on;
                    if (rnd() < 0.1) s.range = int(rnd() * 3);
                }
                const int n = sizes[blk++ % 9];
                std::vector<float> a(n);
                for (int i = 0; i < n; ++i)
                    a[i] = float(0.6 * std::sin(0.001 * (total + i) * (1 + (total + i) % 7)) +
                                 0.3 * (rnd() - 0.5));
                std::vector<float> b = a;
                opt.process(a.data(), n, s);
                ref.process(b.data(), n, s);
                for (int i = 0; i < n; ++i) {
                    worst = std::fmax(worst, std::fabs(a[i] - b[i]));
                    peak = std::fmax(peak, std::fabs(b[i]));
                }
                total += n;
                ASSERT_EQ(opt.fade, ref.fade);
                ASSERT_EQ(opt.onRamp, ref.onRamp);
                ASSERT_EQ(opt.fadeDir, ref.fadeDir);
            }
            std::printf("%6.0f Hz, %s kernel: worst shipped-vs-literal difference %.2e of the "
                        "peak %.2f\n",
                        rate,
                        level == 0   ? "SSE2"
                        : level == 1 ? "AVX2"
                                     : "AVX-512",
                        worst / peak, peak);
            EXPECT_LT(worst, (rate > 150000 ? 5e-4 : 1e-5) * peak) << rate;
        }
}

} // namespace

namespace {

// A stereo pair run through processPair must give, bit for bit, what two channels run
// one by one give: in step (one kernel for both lanes) and out of step (after the right
// channel missed blocks, as in mono mode, it runs on its own). Every kernel build this
// CPU can run; blocks of odd sizes; every knob moving; bypass and high switch toggled.
TEST(ChannelPair, SameBitsAsTwoChannelsInAndOutOfStep) {
    for (int level = 0; level <= oeq::widestKernel(); ++level)
        for (double rate : {48000.0, 96000.0}) {
            oeq::Channel pl, pr, l, r;
            for (oeq::Channel* c : {&pl, &pr, &l, &r}) {
                c->prepare(rate);
                c->useKernel(level);
            }
            unsigned seed = 777;
            auto rnd = [&]() {
                seed = seed * 1664525u + 1013904223u;
                return (seed >> 8) / double(1 << 24);
            };
            oeq::Setting s;
            const int sizes[] = {1, 7, 64, 333, 0, 128, 5, 700, 16, 32};
            int total = 0;
            for (int blk = 0; total < int(rate * 0.5); ++blk) {
                if (blk % 3 == 0) {
                    for (double& g : s.gain) g = rnd() * 2 - 1;
                    for (double& q : s.q) q = rnd();
                    for (double& f : s.freq) f = rnd();
                    if (rnd() < 0.4) s.high = int(rnd() * 4);
                    if (rnd() < 0.2) s.on = !s.on;
                }
                const int n = sizes[blk % 10];
                std::vector<float> a(n), b(n);
                for (int i = 0; i < n; ++i) {
                    a[i] = float(0.5 * std::sin(0.01 * (total + i)) + 0.2 * (rnd() - 0.5));
                    b[i] = float(0.4 * std::sin(0.033 * (total + i)) + 0.2 * (rnd() - 0.5));
                }
                std::vector<float> ea = a, eb = b;
                // Blocks 40 to 49: mono, the right channel stands still; 80: a reset of both.
                const bool mono = blk >= 40 && blk < 50;
                if (blk == 80) {
                    for (oeq::Channel* c : {&pl, &pr, &l, &r}) c->reset(s);
                }
                if (mono) {
                    pl.process(a.data(), n, s);
                    l.process(ea.data(), n, s);
                } else {
                    oeq::Channel::processPair(pl, pr, a.data(), b.data(), n, s);
                    l.process(ea.data(), n, s);
                    r.process(eb.data(), n, s);
                }
                for (int i = 0; i < n; ++i) {
                    ASSERT_EQ(a[i], ea[i]) << level << " " << rate << " block " << blk;
                    ASSERT_EQ(b[i], eb[i]) << level << " " << rate << " block " << blk;
                }
                ASSERT_EQ(pr.onRamp, r.onRamp);
                ASSERT_EQ(pr.fade, r.fade);
                ASSERT_EQ(pr.countdown, r.countdown);
                total += n;
            }
        }
}

} // namespace

namespace {

// The half-band filters fold their taps, h[2m] and h[126 - 2m] multiplying one sum: that
// is exact only if the table is symmetric to the last bit.
TEST(Halfband, TapsAreSymmetricBitForBit) {
    const std::vector<double>& h = oeq::halfband();
    ASSERT_EQ(h.size(), size_t(oeq::HB_TAPS));
    for (int i = 0; i < oeq::HB_TAPS; ++i) ASSERT_EQ(h[i], h[oeq::HB_TAPS - 1 - i]) << i;
    const oeq::HalfbandTaps& t = oeq::halfbandTaps();
    for (int m = 0; m < 32; ++m) EXPECT_EQ(t.fold[m], h[2 * m]);
    EXPECT_EQ(t.centre, h[63]);
}

// A host's block size must not change a single bit of the output: runs of any length,
// dot products worked out in groups or one by one, delay lines moved at any point.
// Stereo pairs, every kernel build, a settled stretch, then glides, crossfades and the
// bypass ramp.
TEST(ChannelBlocks, OutputDoesNotDependOnTheBlockSize) {
    const int partitions[][6] = {{256, 256, 256, 256, 256, 256},
                                 {1, 2, 3, 5, 8, 13},
                                 {31, 32, 33, 7, 64, 1000},
                                 {1024, 17, 250, 9, 300, 4}};
    for (int level = 0; level <= oeq::widestKernel(); ++level)
        for (double rate : {48000.0, 96000.0}) {
            const int total = int(rate * 0.4);
            std::vector<float> l(total), r(total);
            for (int i = 0; i < total; ++i) {
                l[i] = float(0.5 * std::sin(0.013 * i) + 0.2 * std::sin(0.9 * i));
                r[i] = float(0.4 * std::sin(0.021 * i) - 0.3 * std::sin(1.7 * i));
            }
            std::vector<float> firstL, firstR;
            for (const auto& sizes : partitions) {
                oeq::Channel a, b;
                for (oeq::Channel* c : {&a, &b}) {
                    c->prepare(rate);
                    c->useKernel(level);
                }
                std::vector<float> ol = l, orr = r;
                oeq::Setting s;
                for (double& g : s.gain) g = 0.6;
                // The second half moves at fixed sample positions, where every partition
                // starts a block (as a host splits a block at automation): glides, the
                // high-band crossfade, the bypass ramp.
                const int step = 2500;
                int at = 0;
                for (int blk = 0; at < total; ++blk) {
                    if (at >= total / 2 && at % step == 0) {
                        const int e = at / step;
                        s.gain[e % 5] = -s.gain[e % 5];
                        s.freq[e % 3] = 0.1 * (e % 10);
                        s.high = e % 4;
                        s.on = e % 3 != 0;
                    }
                    int n = std::min(sizes[blk % 6], total - at);
                    if (at >= total / 2 - step) n = std::min(n, step - at % step);
                    oeq::Channel::processPair(a, b, ol.data() + at, orr.data() + at, n, s);
                    at += n;
                }
                if (firstL.empty()) {
                    firstL = ol, firstR = orr;
                    continue;
                }
                for (int i = 0; i < total; ++i) {
                    ASSERT_EQ(ol[i], firstL[i]) << level << " " << rate << " sample " << i;
                    ASSERT_EQ(orr[i], firstR[i]) << level << " " << rate << " sample " << i;
                }
            }
        }
}

} // namespace

namespace {

// The same, closer in: the kernels' double-precision output (a difference in the last
// bits of a double rarely reaches a float). Each half-band dot product must give the
// same bits whether it is worked out in a group of windows or alone, and the delay lines
// must read the same wherever they were moved to the front.
struct KernelRig {
    oeq::Biquad bq[4], hi[2];
    std::vector<double> lines = std::vector<double>(3 * oeq::LINE_CAP, 0.0);
    int fill = oeq::LINE_KEEP;
    oeq::SegmentState state() {
        const oeq::HalfbandTaps& t = oeq::halfbandTaps();
        double* p = lines.data();
        return {bq, hi, t.fold, t.centre, p, p + oeq::LINE_CAP, p + 2 * oeq::LINE_CAP, &fill, 2};
    }
    KernelRig() {
        const oeq::Band bands[6] = {{60, 0.7, 4, oeq::Bell},    {400, 1.5, -3, oeq::Bell},
                                    {2000, 0.9, 2, oeq::Bell},  {6000, 2, -5, oeq::Bell},
                                    {12000, 0.7, 3, oeq::Bell}, {9000, 0.7, -2, oeq::Bell}};
        for (int k = 0; k < 4; ++k) oeq::design(bq[k], bands[k], 96000.0);
        oeq::design(hi[0], bands[4], 96000.0);
        oeq::design(hi[1], bands[5], 96000.0);
    }
};

TEST(Kernel, DoubleOutputDoesNotDependOnRunLengths) {
    const int total = 3000;
    std::vector<double> xl(total), xr(total), fade(total);
    for (int i = 0; i < total; ++i) {
        xl[i] = 0.5 * std::sin(0.013 * i) + 0.2 * std::sin(0.9 * i);
        xr[i] = 0.4 * std::sin(0.021 * i) - 0.3 * std::sin(1.7 * i);
        fade[i] = i < total / 2 ? 0.0 : 0.25; // a fixed slot, then a blend
    }
    const int partitions[][5] = {{256, 256, 256, 256, 256}, {1, 2, 3, 5, 8}, {31, 9, 64, 7, 200}};
    for (int level = 0; level <= oeq::widestKernel(); ++level) {
        std::vector<double> firstL, firstR, firstM;
        for (const auto& sizes : partitions) {
            KernelRig l, r, m;
            const oeq::SegmentState sl = l.state(), sr = r.state(), sm = m.state();
            std::vector<double> wl(total), wr(total), wm(total);
            int at = 0;
            for (int blk = 0; at < total; ++blk) {
                int n = std::min(sizes[blk % 5], total - at);
                if (at < total / 2) n = std::min(n, total / 2 - at); // runs keep one fade
                for (const oeq::SegmentState* s : {&sl, &sr, &sm}) oeq::makeRoom(*s, n);
                oeq::pairKernel(level)(sl, sr, &xl[at], &xr[at], &fade[at], &wl[at], &wr[at], n);
                oeq::segmentKernel(level)(sm, &xl[at], &fade[at], &wm[at], n);
                at += n;
            }
            if (firstL.empty()) {
                firstL = wl, firstR = wr, firstM = wm;
                continue;
            }
            for (int i = 0; i < total; ++i) {
                ASSERT_EQ(wl[i], firstL[i]) << level << " sample " << i;
                ASSERT_EQ(wr[i], firstR[i]) << level << " sample " << i;
                ASSERT_EQ(wm[i], wl[i]) << level << " sample " << i;
            }
        }
    }
}

} // namespace

namespace {

// OEQ_KERNEL lowers the widest build a channel picks (to measure or check an older
// instruction set on a newer CPU), never raises it; a prepared channel then gives the
// bits of that build.
TEST(Kernel, EnvironmentLowersTheLevel) {
    const int top = oeq::widestKernel();
    setenv("OEQ_KERNEL", "0", 1);
    EXPECT_EQ(oeq::widestKernel(), 0);
    oeq::Channel capped, base;
    capped.prepare(48000);
    base.prepare(48000);
    base.useKernel(0);
    for (const char* v : {"2", "9", "", "1x"}) { // no lower level asked for
        setenv("OEQ_KERNEL", v, 1);
        EXPECT_EQ(oeq::widestKernel(), top) << v;
    }
    setenv("OEQ_KERNEL", "1", 1);
    EXPECT_EQ(oeq::widestKernel(), std::min(top, 1));
    unsetenv("OEQ_KERNEL");
    EXPECT_EQ(oeq::widestKernel(), top);
    oeq::Setting s;
    for (double& g : s.gain) g = 0.5;
    std::vector<float> a(2000), b;
    for (int i = 0; i < 2000; ++i) a[i] = float(0.5 * std::sin(0.05 * i) + 0.1 * std::sin(1.3 * i));
    b = a;
    capped.process(a.data(), 2000, s);
    base.process(b.data(), 2000, s);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(a[i], b[i]) << i;
}

} // namespace
