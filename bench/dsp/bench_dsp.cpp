// Cost of the equaliser core per channel: ns per host sample and % of one core at a
// 48 kHz host rate, for the shipped channel ("opt") and the literal reading ("ref") in
// one run, so the noise of a shared machine hits both alike.
//   steady: all five bands at non-zero gains, nothing moving (pair: a stereo pair in one
//           kernel, per stereo frame);
//   glide:  the setting alternates between two distant settings every block of 64, so
//           all five bands glide (and are redesigned) the whole time;
//   design: one design call per band kind at 96 kHz.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <time.h>

#include <cmath>
#include <vector>

#include "dsp/channel.h"
#include "tests/reference/reference.h"

namespace {

// The plugin's audio loop runs every block with flush-to-zero and denormals-are-zero.
void ftzDaz() {
    _mm_setcsr(_mm_getcsr() | 0x8040);
}

// CPU time of this thread (other work on a shared machine does not count against it).
double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

// CPU time of the timed loop per host sample, and the share of one core a 48 kHz stream
// of this channel would take.
void perSampleCounters(benchmark::State& st, double samples, double seconds) {
    const double ns = seconds * 1e9 / samples;
    st.counters["ns/sample"] = ns;
    st.counters["core%@48k"] = ns * 48000 * 1e-9 * 100;
}

std::vector<float> noise(size_t n) {
    std::vector<float> v(n);
    unsigned s = 1;
    for (float& x : v) {
        s = s * 1664525u + 1013904223u;
        x = float((s >> 8) / double(1 << 24) - 0.5) * 0.5f;
    }
    return v;
}

oeq::Setting steadySetting() {
    oeq::Setting s;
    const double g[5] = {0.6, -0.4, 0.3, -0.7, 0.5};
    for (int k = 0; k < 5; ++k) s.gain[k] = g[k];
    s.freq[0] = 0.3, s.freq[1] = 0.5, s.freq[2] = 0.7;
    s.q[0] = 0.2, s.q[1] = 0.6, s.q[2] = 0.9;
    return s;
}

// The shipped channel on an older instruction set than this CPU's widest (its inner loop
// comes in SSE2, AVX2/FMA and AVX-512 builds); the literal channel has one build.
void selectKernel(oeq::Channel& ch, int level) {
    if (level >= 0) ch.useKernel(level);
}
void selectKernel(oeqref::Channel&, int) {}

template <class C, int Level = -1> void BM_Steady(benchmark::State& st) {
    ftzDaz();
    const double rate = double(st.range(0));
    const int block = 256;
    C ch;
    ch.prepare(rate);
    selectKernel(ch, Level);
    const oeq::Setting s = steadySetting();
    std::vector<float> src = noise(block * 64), buf(block);
    for (int i = 0; i < 64; ++i) { // settle
        std::copy(src.begin(), src.begin() + block, buf.begin());
        ch.process(buf.data(), block, s);
    }
    size_t pos = 0;
    double samples = 0;
    const double t0 = threadSeconds();
    for (auto _ : st) {
        std::copy(src.begin() + pos, src.begin() + pos + block, buf.begin());
        ch.process(buf.data(), block, s);
        benchmark::DoNotOptimize(buf.data());
        pos = (pos + block) % src.size();
        samples += block;
    }
    perSampleCounters(st, samples, threadSeconds() - t0);
}

// A stereo pair through processPair (both channels in the lanes of one kernel), per
// stereo frame; level as for BM_Steady.
template <int Level = -1> void BM_SteadyPair(benchmark::State& st) {
    ftzDaz();
    const int block = int(st.range(0));
    oeq::Channel l, r;
    l.prepare(48000);
    r.prepare(48000);
    selectKernel(l, Level);
    selectKernel(r, Level);
    const oeq::Setting s = steadySetting();
    std::vector<float> src = noise(4096 + 1024), bl(block), br(block);
    size_t pos = 0;
    auto once = [&]() {
        std::copy(src.begin() + pos, src.begin() + pos + block, bl.begin());
        std::copy(src.begin() + pos + 512, src.begin() + pos + 512 + block, br.begin());
        oeq::Channel::processPair(l, r, bl.data(), br.data(), block, s);
        pos = (pos + block) % 4096;
    };
    for (int i = 0; i < 64; ++i) once(); // settle
    double samples = 0;
    const double t0 = threadSeconds();
    for (auto _ : st) {
        once();
        benchmark::DoNotOptimize(bl.data());
        samples += block;
    }
    perSampleCounters(st, samples, threadSeconds() - t0);
}

template <class C> void BM_Glide(benchmark::State& st) {
    ftzDaz();
    const double rate = double(st.range(0));
    const int block = 64;
    C ch;
    ch.prepare(rate);
    oeq::Setting a, b;
    for (int k = 0; k < 5; ++k) a.gain[k] = -0.8, b.gain[k] = 0.8;
    for (int m = 0; m < 3; ++m) a.freq[m] = 0.1, b.freq[m] = 0.9, a.q[m] = 0.1, b.q[m] = 0.9;
    a.range = b.range = 2;
    std::vector<float> src = noise(block * 64), buf(block);
    size_t pos = 0;
    double samples = 0;
    const double t0 = threadSeconds();
    bool flip = false;
    for (auto _ : st) {
        std::copy(src.begin() + pos, src.begin() + pos + block, buf.begin());
        ch.process(buf.data(), block, flip ? a : b);
        flip = !flip;
        benchmark::DoNotOptimize(buf.data());
        pos = (pos + block) % src.size();
        samples += block;
    }
    perSampleCounters(st, samples, threadSeconds() - t0);
}

template <class B, void (*Design)(B&, const oeq::Band&, double)>
void BM_Design(benchmark::State& st) {
    const int kind = int(st.range(0));
    B bq;
    oeq::Band band{kind == oeq::HighShelf ? 20000.0 : 1533.25, kind == oeq::Bell ? 0.8877 : 1.0,
                   7.5, kind};
    int i = 0;
    for (auto _ : st) {
        band.gain = 7.5 + 0.001 * (i++ & 15); // a glide redesigns with slightly new values
        Design(bq, band, 96000);
        benchmark::DoNotOptimize(bq);
    }
}

// The channel's path: the rate's tables prepared once, as Channel::prepare does.
void BM_DesignRate(benchmark::State& st) {
    const int kind = int(st.range(0));
    oeq::DesignRate rate;
    rate.prepare(96000);
    oeq::Biquad bq;
    oeq::Band band{kind == oeq::HighShelf ? 20000.0 : 1533.25, kind == oeq::Bell ? 0.8877 : 1.0,
                   7.5, kind};
    int i = 0;
    for (auto _ : st) {
        band.gain = 7.5 + 0.001 * (i++ & 15);
        oeq::design(bq, band, rate);
        benchmark::DoNotOptimize(bq);
    }
}

void BM_SteadyAvx2(benchmark::State& st) {
    BM_Steady<oeq::Channel, 1>(st);
}
void BM_SteadySse2(benchmark::State& st) {
    BM_Steady<oeq::Channel, 0>(st);
}

void rates(benchmark::internal::Benchmark* b) {
    b->Arg(48000)->Arg(96000);
}
void kinds(benchmark::internal::Benchmark* b) {
    b->ArgName("kind")->Arg(oeq::Bell)->Arg(oeq::LowShelf)->Arg(oeq::HighShelf);
}

BENCHMARK(BM_Steady<oeqref::Channel>)->Name("steady/ref")->Apply(rates);
BENCHMARK(BM_Steady<oeq::Channel>)->Name("steady/opt")->Apply(rates);
BENCHMARK(BM_SteadyAvx2)->Name("steady/opt-avx2")->Arg(48000);
BENCHMARK(BM_SteadySse2)->Name("steady/opt-sse2")->Arg(48000);
BENCHMARK(BM_SteadyPair<>)->Name("steady/pair")->Arg(32)->Arg(256);
BENCHMARK(BM_SteadyPair<1>)->Name("steady/pair-avx2")->Arg(256);
BENCHMARK(BM_SteadyPair<0>)->Name("steady/pair-sse2")->Arg(256);
BENCHMARK(BM_Glide<oeqref::Channel>)->Name("glide/ref")->Arg(48000);
BENCHMARK(BM_Glide<oeq::Channel>)->Name("glide/opt")->Arg(48000);
BENCHMARK(BM_Design<oeqref::Biquad, oeqref::design>)->Name("design/ref")->Apply(kinds);
BENCHMARK(BM_Design<oeq::Biquad, oeq::design>)->Name("design/opt-plain")->Apply(kinds);
BENCHMARK(BM_DesignRate)->Name("design/opt")->Apply(kinds);

} // namespace

BENCHMARK_MAIN();
