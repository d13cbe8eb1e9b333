// What the spectrum analyser's tap costs the audio thread: two instances of the plugin
// (linked in, so the tap can be switched without an editor window), stereo pink noise at
// 48 kHz in 256-frame blocks, all five bands at non-zero gains, one with the tap live as
// while an editor shows the analyser, one without; their groups alternate, so the noise
// of a shared machine hits both alike. The tap is drained between groups, untimed, as
// the editor's tick does.
//   plain_ns/frame, tap_ns/frame: median ns per stereo frame of each;
//   extra_ns/frame: the difference, the tap's cost.
// Run: <build>/bench/plugin/oeq_bench_tap
#include "host/host.h"
#include "params/instance.h"
#include "shell/analyser_tap.h"
#include "shell/oeq_entry.h"
#include "tools/noise.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr double RATE = 48000;
constexpr uint32_t BLOCK = 256, GROUP = 1024;
constexpr size_t SOURCE = 48000;

struct Rig {
    std::unique_ptr<oeqhost::Instance> inst;
    std::unique_ptr<oeqhost::Process> proc;
    size_t at = 0;
};

const std::vector<float>& source(int c) {
    static const auto make = [](uint32_t seed) {
        std::vector<float> v(SOURCE);
        oeqtool::Pink pink(seed);
        for (float& x : v) x = float(pink.next() * 0.05);
        return v;
    };
    static const std::vector<float> l = make(0x1234567u), r = make(0x7654321u);
    return c == 0 ? l : r;
}

bool open(oeqhost::Library& lib, Rig& r) {
    r.inst = oeqhost::Instance::create(lib, nullptr, {}, nullptr);
    if (!r.inst) return false;
    const std::vector<std::pair<uint32_t, double>> values = {{0, 3}, {2, -2},   {4, 4},  {5, 2.5},
                                                             {7, 6}, {8, -1.5}, {10, 7}, {11, 2},
                                                             {3, 3}, {6, 6},    {9, 8}};
    oeqhost::InputEvents in;
    oeqhost::OutputEvents out;
    for (const auto& v : values) in.pushParam(v.first, v.second);
    if (!r.inst->flushParams(in, out) || !r.inst->activate(RATE, 1, BLOCK) || !r.inst->start())
        return false;
    r.proc = std::make_unique<oeqhost::Process>(std::vector<oeqhost::PortSpec>{{2}},
                                                std::vector<oeqhost::PortSpec>{{2}}, BLOCK);
    return true;
}

void group(Rig& r) {
    for (uint32_t f = 0; f < GROUP; f += BLOCK) {
        for (int c = 0; c < 2; ++c)
            std::copy_n(source(c).begin() + long(r.at), BLOCK, r.proc->in(0, uint32_t(c)));
        r.inst->process(*r.proc);
        r.at = (r.at + BLOCK) % (SOURCE - BLOCK);
    }
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_AnalyserTap(benchmark::State& st) {
    auto lib = oeqhost::Library::wrap(&clap_entry, "in-process");
    Rig plain, tapped;
    if (!lib || !open(*lib, plain) || !open(*lib, tapped)) {
        st.SkipWithError("the plugin does not start");
        return;
    }
    Plugin* pl = fromClap(tapped.inst->plugin());
    std::vector<float> a(TAP_FRAMES), b(TAP_FRAMES);
    double rate = 0;
    readTap(pl, true, a.data(), b.data(), a.size(), rate);    // the tap made and live
    for (int k = 0; k < 48; ++k) group(plain), group(tapped); // a second of warm-up
    std::vector<double> ns[2];
    Rig* rigs[2] = {&plain, &tapped};
    int turn = 0;
    for (auto _ : st) {
        for (int k = 0; k < 2; ++k) {
            const int i = (turn + k) % 2;
            const auto t0 = std::chrono::steady_clock::now();
            group(*rigs[i]);
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            ns[i].push_back(s * 1e9 / GROUP);
        }
        readTap(pl, true, a.data(), b.data(), a.size(), rate);
        ++turn;
    }
    const double p = median(ns[0]), t = median(ns[1]);
    st.counters["plain_ns/frame"] = p;
    st.counters["tap_ns/frame"] = t;
    st.counters["extra_ns/frame"] = t - p;
    st.counters["frames_tapped"] = double(pl->tapRing->published());
}
BENCHMARK(BM_AnalyserTap)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
