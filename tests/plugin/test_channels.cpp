// The Channels parameter through the CLAP ABI: which part of a stereo signal the
// equaliser works on (stereo, mid, side, left, right), the aligned pass-through of the
// rest, the crossfade between modes, the mono layout and the saved state.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"

using namespace oeqtest;
using oeqhost::Process;

namespace {
constexpr clap_id CHANNELS = 17;
constexpr int BLOCK = 256;
enum { STEREO = 0, MID = 1, SIDE = 2, LEFT = 3, RIGHT = 4 };

using Settings = std::vector<std::pair<clap_id, double>>;
// A low lift, a mid cut and air on top.
const Settings BOOSTS = {{0, 3}, {5, -2}, {7, 6}, {11, 2.5}};

struct Stereo {
    std::vector<float> l, r;
};

// Noise from a linear congruential generator, amplitude amp.
std::vector<float> noise(size_t n, uint32_t seed, float amp) {
    std::vector<float> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = amp * (float(seed >> 8) / float(1 << 24) * 2.f - 1.f);
    }
    return v;
}

// A sum of sines well below the half-band filters' transition band.
std::vector<float> tones(size_t n, double rate, std::vector<double> hz, float amp) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) {
        double s = 0;
        for (double f : hz) s += std::sin(2 * M_PI * f * double(i) / rate + f);
        v[i] = float(amp * s / double(hz.size()));
    }
    return v;
}

// The input through a fresh instance with `set` flushed before activation; at block
// `changeAt` (if not negative) the Channels parameter moves to `changeTo` by an event.
Stereo run(const Settings& set, const Stereo& in, double rate = 48000, int changeAt = -1,
           double changeTo = 0, uint32_t channels = 2) {
    auto inst = makeInstance();
    for (auto [id, v] : set) setByFlush(*inst, id, v);
    EXPECT_TRUE(inst->activate(rate, 1, BLOCK));
    EXPECT_TRUE(inst->start());
    Process p({{channels}}, {{channels}}, BLOCK);
    Stereo out{std::vector<float>(in.l.size()), std::vector<float>(in.l.size())};
    for (size_t at = 0, b = 0; at < in.l.size(); at += BLOCK, ++b) {
        const size_t n = std::min<size_t>(BLOCK, in.l.size() - at);
        p.framesCount = uint32_t(n);
        std::copy(in.l.begin() + at, in.l.begin() + at + n, p.in(0, 0));
        if (channels > 1) std::copy(in.r.begin() + at, in.r.begin() + at + n, p.in(0, 1));
        p.inEvents.clear();
        if (int(b) == changeAt) p.inEvents.pushParam(CHANNELS, changeTo);
        inst->process(p);
        std::copy(p.out(0, 0), p.out(0, 0) + n, out.l.begin() + at);
        std::copy(p.out(0, channels - 1), p.out(0, channels - 1) + n, out.r.begin() + at);
    }
    return out;
}

Settings with(Settings s, clap_id id, double v) {
    s.push_back({id, v});
    return s;
}

// v delayed by d samples (zeros first).
std::vector<float> delayed(const std::vector<float>& v, size_t d) {
    std::vector<float> o(v.size(), 0.f);
    std::copy(v.begin(), v.end() - long(d), o.begin() + long(d));
    return o;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0) {
    float m = 0;
    for (size_t i = from; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

float largestStep(const std::vector<float>& v, size_t from, size_t to) {
    float m = 0;
    for (size_t i = from + 1; i < to; ++i) m = std::max(m, std::fabs(v[i] - v[i - 1]));
    return m;
}
} // namespace

// Each single-part mode against the stereo mode run on the parts themselves: the
// filtered part is what the linked stereo equaliser makes of it, the other part is the
// input delayed by the latency.
TEST(Channels, EachModeMatchesTheStereoResultOfItsParts) {
    const size_t N = 48 * BLOCK;
    const Stereo in{noise(N, 11, 0.3f), noise(N, 29, 0.2f)};
    std::vector<float> mid(N), side(N);
    for (size_t i = 0; i < N; ++i) {
        mid[i] = (in.l[i] + in.r[i]) * 0.5f;
        side[i] = (in.l[i] - in.r[i]) * 0.5f;
    }
    // The stereo equaliser on (mid, side) and on (left, right).
    const Stereo ms = run(BOOSTS, {mid, side});
    const Stereo lr = run(BOOSTS, in);
    const auto dl = delayed(in.l, 63), dr = delayed(in.r, 63);
    const auto dm = delayed(mid, 63), ds = delayed(side, 63);
    std::vector<float> midL(N), midR(N), sideL(N), sideR(N);
    for (size_t i = 0; i < N; ++i) {
        midL[i] = ms.l[i] + ds[i], midR[i] = ms.l[i] - ds[i];
        sideL[i] = dm[i] + ms.r[i], sideR[i] = dm[i] - ms.r[i];
    }
    const struct {
        int mode;
        const std::vector<float>&refL, &refR;
    } cases[] = {{MID, midL, midR}, {SIDE, sideL, sideR}, {LEFT, lr.l, dr}, {RIGHT, dl, lr.r}};
    for (const auto& c : cases) {
        const Stereo out = run(with(BOOSTS, CHANNELS, c.mode), in);
        EXPECT_LT(largestDifference(out.l, c.refL), 2e-6f) << "mode " << c.mode;
        EXPECT_LT(largestDifference(out.r, c.refR), 2e-6f) << "mode " << c.mode;
    }
    // And the boosts do change the processed part.
    EXPECT_GT(largestDifference(lr.l, dl), 0.05f);
}

// A mid-only equaliser leaves a pure side signal as it came in (delayed), the side-only
// one a pure mid signal, whatever the boosts, at either internal rate.
TEST(Channels, TheOtherPartPassesExactlyAligned) {
    for (double rate : {48000.0, 96000.0}) {
        const size_t delay = rate < 80000 ? 63 : 0;
        const size_t N = 16 * BLOCK;
        const auto x = noise(N, 5, 0.4f);
        std::vector<float> neg(N);
        for (size_t i = 0; i < N; ++i) neg[i] = -x[i];
        const auto dx = delayed(x, delay), dneg = delayed(neg, delay);

        const Stereo a = run(with(BOOSTS, CHANNELS, MID), {x, neg}, rate);
        EXPECT_EQ(a.l, dx) << rate;
        EXPECT_EQ(a.r, dneg) << rate;
        const Stereo b = run(with(BOOSTS, CHANNELS, SIDE), {x, x}, rate);
        EXPECT_EQ(b.l, dx) << rate;
        EXPECT_EQ(b.r, dx) << rate;
        const Stereo c = run(with(BOOSTS, CHANNELS, LEFT), {x, neg}, rate);
        EXPECT_EQ(c.r, dneg) << rate;
        const Stereo d = run(with(BOOSTS, CHANNELS, RIGHT), {x, neg}, rate);
        EXPECT_EQ(d.l, dx) << rate;
    }
}

// With the equaliser flat every mode gives what stereo gives (the input delayed, within
// the half-band pair's flatness); with "EQ on" off or the host's bypass on, exactly the
// input delayed, as in stereo, also across a change of mode.
TEST(Channels, FlatOrOutEveryModeIsTheInputDelayed) {
    const size_t N = 40 * BLOCK;
    const Stereo in{tones(N, 48000, {50, 440, 3000, 12000}, 0.5f),
                    tones(N, 48000, {90, 1000, 7000}, 0.4f)};
    const Stereo flat = run({}, in);
    EXPECT_LT(largestDifference(flat.l, delayed(in.l, 63), 2 * BLOCK), 2e-3f);
    for (int mode : {MID, SIDE, LEFT, RIGHT}) {
        const Stereo out = run({{CHANNELS, double(mode)}}, in);
        EXPECT_LT(largestDifference(out.l, flat.l), 2e-3f) << mode;
        EXPECT_LT(largestDifference(out.r, flat.r), 2e-3f) << mode;
    }
    const auto dl = delayed(in.l, 63), dr = delayed(in.r, 63);
    for (clap_id off : {13u, 16u}) {
        const Settings out = with(BOOSTS, off, off == 13 ? 0 : 1);
        for (int mode : {STEREO, MID, SIDE, LEFT, RIGHT}) {
            const Stereo a = run(with(out, CHANNELS, mode), in, 48000, 10, (mode + 2) % 5);
            EXPECT_EQ(a.l, dl) << off << " " << mode;
            EXPECT_EQ(a.r, dr) << off << " " << mode;
        }
    }
}

// A change of mode crossfades in 20 ms from the old mode's output to the new one's, with
// no step larger than the two outputs and the fade between them make; afterwards the
// output is the new mode's, as if it had been running all along.
TEST(Channels, AModeChangeCrossfadesWithoutAClick) {
    const size_t N = 64 * BLOCK;
    const Stereo in{tones(N, 48000, {60, 250}, 0.5f), tones(N, 48000, {80, 400}, 0.3f)};
    const Settings set = {{0, 5}, {2, 4}, {4, 3}, {14, 2}}; // +20 dB lows
    const int at = 30;                                      // block of the change
    const struct {
        int from, to;
    } changes[] = {{STEREO, SIDE}, {SIDE, MID}, {MID, STEREO}, {LEFT, RIGHT}, {STEREO, LEFT}};
    for (const auto& c : changes) {
        const Stereo a = run(with(set, CHANNELS, c.from), in);
        const Stereo b = run(with(set, CHANNELS, c.to), in);
        const Stereo x = run(with(set, CHANNELS, c.from), in, 48000, at, c.to);
        const size_t start = size_t(at) * BLOCK, end = start + 960;
        const std::vector<float>* sides[2][3] = {{&a.l, &b.l, &x.l}, {&a.r, &b.r, &x.r}};
        for (auto& s : sides) {
            const auto &old = *s[0], &now = *s[1], &out = *s[2];
            for (size_t i = 0; i < start; ++i) ASSERT_EQ(out[i], old[i]) << i;
            // Within the fade: the linear mix of the two outputs.
            float worst = 0, gap = 0;
            for (size_t i = start; i < end; ++i) {
                const double t = double(i - start + 1) / 960;
                worst =
                    std::max(worst, float(std::fabs(out[i] - (old[i] + (now[i] - old[i]) * t))));
                gap = std::max(gap, std::fabs(now[i] - old[i]));
            }
            EXPECT_LT(worst, 1e-3f) << c.from << "->" << c.to;
            // The largest step: the two outputs' own, plus the fade's share of their gap.
            const float own = std::max(largestStep(old, start, end), largestStep(now, start, end));
            EXPECT_LE(largestStep(out, start, end), own + gap / 960 * 1.01f + 1e-3f)
                << c.from << "->" << c.to;
            EXPECT_LT(largestDifference(out, now, end), 1e-3f) << c.from << "->" << c.to;
        }
    }
}

// A mono port processes its one channel as the stereo mode does, whatever the mode.
TEST(Channels, MonoIgnoresTheMode) {
    const size_t N = 8 * BLOCK;
    const Stereo in{noise(N, 3, 0.5f), {}};
    const Stereo ref = run(BOOSTS, in, 48000, -1, 0, 1);
    for (int mode : {MID, SIDE, LEFT, RIGHT})
        EXPECT_EQ(run(with(BOOSTS, CHANNELS, mode), in, 48000, 3, (mode + 1) % 5, 1).l, ref.l)
            << mode;
}

TEST(Channels, NamesAndStateBothWays) {
    auto in = makeInstance();
    const clap_plugin_params* pe = params(*in);
    const char* names[5] = {"Stereo", "Mid", "Side", "Left", "Right"};
    for (int i = 0; i < 5; ++i) {
        char buf[64];
        ASSERT_TRUE(pe->value_to_text(in->plugin(), CHANNELS, i, buf, sizeof buf));
        EXPECT_STREQ(buf, names[i]);
        double v = -1;
        ASSERT_TRUE(pe->text_to_value(in->plugin(), CHANNELS, names[i], &v));
        EXPECT_EQ(v, i);
    }
    setByFlush(*in, CHANNELS, SIDE);
    std::string text;
    ASSERT_TRUE(in->saveState(&text));
    EXPECT_NE(text.find("\n17=2\n"), std::string::npos) << text;
    auto next = makeInstance();
    ASSERT_TRUE(next->loadState(text));
    EXPECT_EQ(value(*next, CHANNELS), SIDE);
    // A state from before the parameter: stereo.
    ASSERT_TRUE(next->loadState("0=1\n16=0\n"));
    EXPECT_EQ(value(*next, CHANNELS), STEREO);
    EXPECT_EQ(value(*next, 0), 1);
}
