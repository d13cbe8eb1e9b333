// The channel's sound under automation, frozen: a stereo pair and a lone channel run
// through a session in which every knob is automated (small steps every block and jumps
// now and then, the high switch and the bypass moved too), at three host rates. Their
// output, recorded from an earlier build in data/automation.f32 (every fourth sample),
// must come out again within 1e-5 of the signal peak on every kernel build this CPU can
// run: a faster control path or design may not change what is heard.
//
// OEQ_WRITE_AUTOMATION=<file> writes the figures of this build to <file> instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "dsp/channel.h"

#ifndef OEQ_DSP_DATA
#error "OEQ_DSP_DATA: the folder of the frozen outputs"
#endif

namespace {

constexpr int KEEP = 4; // every KEEP-th sample is kept

struct Session {
    double rate;
    int frames;
};
constexpr Session SESSIONS[] = {{44100, 6000}, {48000, 7200}, {96000, 12000}};

// The session at one rate on one kernel build: stereo pair then lone channel, every
// KEEP-th output sample of each in that order.
std::vector<float> play(const Session& ses, int level) {
    unsigned seed = 2024;
    auto rnd = [&]() {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1 << 24);
    };
    oeq::Channel l, r, m;
    for (oeq::Channel* c : {&l, &r, &m}) {
        c->prepare(ses.rate);
        if (level >= 0) c->useKernel(level);
    }
    const int n = ses.frames;
    std::vector<float> bl(n), br(n), bm(n);
    for (int i = 0; i < n; ++i) {
        bl[i] = float(0.5 * std::sin(0.011 * i) + 0.25 * (rnd() - 0.5));
        br[i] = float(0.4 * std::sin(0.029 * i + 1) + 0.25 * (rnd() - 0.5));
        bm[i] = float(0.6 * std::sin(0.007 * i * (1 + i % 5)) + 0.2 * (rnd() - 0.5));
    }
    oeq::Setting s;
    auto nudge = [&](double& v, double lo, double hi) {
        v = std::fmin(hi, std::fmax(lo, v + (rnd() - 0.5) * 0.1));
    };
    const int sizes[] = {64, 37, 256, 8, 1, 128, 300, 16, 99};
    int at = 0;
    for (int blk = 0; at < n; ++blk) {
        for (double& g : s.gain) nudge(g, -1, 1);
        for (double& q : s.q) nudge(q, 0, 1);
        for (double& f : s.freq) nudge(f, 0, 1);
        if (rnd() < 0.08) s.gain[int(rnd() * 5)] = rnd() * 2 - 1; // a jump
        if (rnd() < 0.05) s.freq[int(rnd() * 3)] = rnd();
        if (rnd() < 0.04) s.low = int(rnd() * 4);
        if (rnd() < 0.04) s.high = int(rnd() * 4);
        if (rnd() < 0.03) s.on = !s.on;
        if (rnd() < 0.02) s.range = int(rnd() * 3);
        const int k = std::min(sizes[blk % 9], n - at);
        oeq::Channel::processPair(l, r, bl.data() + at, br.data() + at, k, s);
        m.process(bm.data() + at, k, s);
        at += k;
    }
    std::vector<float> out;
    for (const std::vector<float>* b : {&bl, &br, &bm})
        for (int i = 0; i < n; i += KEEP) out.push_back((*b)[i]);
    return out;
}

std::string dataFile() {
    return std::string(OEQ_DSP_DATA) + "/automation.f32";
}

TEST(Automation, OutputMatchesTheFrozenRecording) {
    if (const char* w = std::getenv("OEQ_WRITE_AUTOMATION")) {
        std::vector<float> all;
        for (const Session& ses : SESSIONS) {
            const std::vector<float> v = play(ses, -1);
            all.insert(all.end(), v.begin(), v.end());
        }
        FILE* f = std::fopen(w, "wb");
        ASSERT_NE(f, nullptr) << w;
        ASSERT_EQ(std::fwrite(all.data(), sizeof(float), all.size(), f), all.size());
        std::fclose(f);
        std::printf("wrote %zu samples to %s\n", all.size(), w);
        return;
    }
    std::vector<float> frozen;
    FILE* f = std::fopen(dataFile().c_str(), "rb");
    ASSERT_NE(f, nullptr) << dataFile();
    float v;
    while (std::fread(&v, sizeof v, 1, f) == 1) frozen.push_back(v);
    std::fclose(f);
    for (int level = 0; level <= oeq::widestKernel(); ++level) {
        size_t at = 0;
        for (const Session& ses : SESSIONS) {
            const std::vector<float> out = play(ses, level);
            ASSERT_LE(at + out.size(), frozen.size());
            double worst = 0, peak = 0;
            for (size_t i = 0; i < out.size(); ++i) {
                worst = std::fmax(worst, std::fabs(double(out[i]) - frozen[at + i]));
                peak = std::fmax(peak, std::fabs(double(frozen[at + i])));
            }
            at += out.size();
            std::printf("%6.0f Hz, kernel level %d: worst difference %.2e of the peak %.2f\n",
                        ses.rate, level, worst / peak, peak);
            EXPECT_LE(worst, 1e-5 * peak) << ses.rate << " Hz, level " << level;
        }
        EXPECT_EQ(at, frozen.size());
    }
}

} // namespace
