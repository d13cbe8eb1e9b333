// Cost of the whole plugin as a host sees it: the built OrvelEQ.clap loaded through the
// project's host library, stereo pink noise at 48 kHz in blocks of 256 frames, all five
// bands at non-zero gains; and, in the same run, Debian's ZamEQ2.clap (a mono plugin,
// so two instances make the stereo pair) with its four bands active.
//
// ClapVsVst3 runs Orvel EQ as .clap and through its VST3 bridge side by side.
//
// Figures per stereo frame: "ns/frame" (wall time of the process calls, inputs copied
// in as a host does) and "core%@48k" (the share of one core a 48 kHz stereo stream
// takes). SideBySide alternates the two plugins block by block, so the noise of a
// shared machine hits both alike; its "ratio" is Orvel EQ's cost over the peer's.
// Idle: silent input after more than two seconds of silence, when the plugin has
// suspended its filtering; HarnessCopyOnly is the host side of that figure alone.
#include "host/host.h"
#include "host/vst3/vst3host.h"
#include "tools/noise.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double RATE = 48000;   // Hz
constexpr uint32_t BLOCK = 256;  // frames per process call
constexpr size_t SOURCE = 48000; // frames of pink noise, played in a loop
constexpr const char* PEER = "/usr/lib/clap/ZamEQ2.clap";

// Pink noise, -3 dB per octave, about -12 dBFS RMS; left and right independent.
std::vector<float> pinkNoise(size_t n, uint32_t seed) {
    std::vector<float> v(n);
    oeqtool::Pink pink(seed);
    for (float& x : v) x = float(pink.next() * 0.05);
    return v;
}

const std::vector<float>& sourceL() {
    static const std::vector<float> v = pinkNoise(SOURCE, 0x1234567u);
    return v;
}
const std::vector<float>& sourceR() {
    static const std::vector<float> v = pinkNoise(SOURCE, 0x7654321u);
    return v;
}

// A plugin running as a stereo pair: one stereo instance, or two mono instances (one per
// channel) for a plugin with mono ports.
class Rig {
public:
    // values: (parameter id, plain value) applied with the parameter flush before
    // activation. Null library when the file cannot be loaded (the benchmark then skips).
    Rig(const std::string& path, bool monoPair,
        const std::vector<std::pair<clap_id, double>>& values) {
        std::string err;
        lib_ = oeqhost::Library::open(path, &err);
        if (!lib_) {
            error = err;
            return;
        }
        const uint32_t n = monoPair ? 2 : 1, ch = monoPair ? 1 : 2;
        for (uint32_t i = 0; i < n; ++i) {
            auto inst = oeqhost::Instance::create(*lib_, nullptr, {}, &err);
            if (!inst) {
                error = err;
                return;
            }
            auto params = inst->ext<clap_plugin_params>(CLAP_EXT_PARAMS);
            if (params) {
                oeqhost::InputEvents in;
                oeqhost::OutputEvents out;
                for (const auto& v : values) in.pushParam(v.first, v.second);
                params->flush(inst->plugin(), in.list(), out.list());
                for (const auto& v : values) { // the flush must have taken the values
                    double now = 0;
                    if (!params->get_value(inst->plugin(), v.first, &now) || now != v.second) {
                        error = path + " did not take parameter " + std::to_string(v.first);
                        return;
                    }
                }
            }
            if (!inst->activate(RATE, BLOCK, BLOCK) || !inst->start()) {
                error = path + " does not activate";
                return;
            }
            oeqhost::PortSpec port{ch, oeqhost::Width::F32};
            procs_.push_back(std::make_unique<oeqhost::Process>(
                std::vector<oeqhost::PortSpec>{port}, std::vector<oeqhost::PortSpec>{port}, BLOCK));
            procs_.back()->framesCount = BLOCK;
            insts_.push_back(std::move(inst));
        }
        ok = true;
    }

    // One block of the stereo source from frame at (silent when silent is set).
    void block(size_t at, bool silent = false) {
        const float* src[2] = {sourceL().data() + at, sourceR().data() + at};
        if (insts_.size() == 2) {
            for (int c = 0; c < 2; ++c) {
                copy(procs_[c]->in(0, 0), src[c], silent);
                insts_[c]->process(*procs_[c]);
            }
        } else {
            for (int c = 0; c < 2; ++c) copy(procs_[0]->in(0, c), src[c], silent);
            insts_[0]->process(*procs_[0]);
        }
    }

    float outSample(int c, uint32_t i) {
        return insts_.size() == 2 ? procs_[c]->out(0, 0)[i] : procs_[0]->out(0, c)[i];
    }

    bool ok = false;
    std::string error;

private:
    static void copy(float* dst, const float* src, bool silent) {
        for (uint32_t i = 0; i < BLOCK; ++i) dst[i] = silent ? 0.f : src[i];
    }
    // Declared first so it is destroyed last: instances go before their library.
    std::unique_ptr<oeqhost::Library> lib_;
    std::vector<std::unique_ptr<oeqhost::Instance>> insts_;
    std::vector<std::unique_ptr<oeqhost::Process>> procs_;
};

// The same plugin as a VST3 host drives it: the bundle's shared object (the same
// object as the .clap) through the project's VST3 host and the bridge, 32-bit stereo.
class Vst3Rig {
public:
    explicit Vst3Rig(const std::vector<std::pair<clap_id, double>>& values) : blk_(2, 2, BLOCK) {
        module_ = oeqvsthost::Module::open(OEQ_VST3_FILE, &error);
        if (!module_) return;
        plugin_ = oeqvsthost::Plugin::create(*module_, &error);
        if (!plugin_) return;
        Steinberg::Vst::IEditController* c = plugin_->controller;
        for (const auto& v : values) // while inactive these go into the plugin at once
            c->setParamNormalized(v.first, c->plainParamToNormalized(v.first, v.second));
        for (const auto& v : values) {
            if (c->normalizedParamToPlain(v.first, c->getParamNormalized(v.first)) != v.second) {
                error = "the VST3 component did not take parameter " + std::to_string(v.first);
                return;
            }
        }
        if (!plugin_->start(RATE, BLOCK)) {
            error = "the VST3 component does not activate";
            return;
        }
        ok = true;
    }

    void block(size_t at) {
        const float* src[2] = {sourceL().data() + at, sourceR().data() + at};
        for (int c = 0; c < 2; ++c) std::copy(src[c], src[c] + BLOCK, blk_.in(c));
        plugin_->process(blk_.data());
    }
    float outSample(int c, uint32_t i) { return blk_.out(c)[i]; }

    bool ok = false;
    std::string error;

private:
    std::unique_ptr<oeqvsthost::Module> module_; // destroyed after the plugin
    std::unique_ptr<oeqvsthost::Plugin> plugin_;
    oeqvsthost::Block blk_;
};

// Orvel EQ with all five bands boosting or cutting (knob positions -5..5), the mid
// bands spread over the spectrum.
const std::vector<std::pair<clap_id, double>> ORVEL_VALUES = {
    {0, 3}, {2, -2}, {4, 4}, {5, 2.5}, {7, 6}, {8, -1.5}, {10, 7}, {11, 2}, {3, 3}, {6, 6}, {9, 8}};

std::unique_ptr<Rig> orvel() {
    return std::make_unique<Rig>(OEQ_CLAP_FILE, false, ORVEL_VALUES);
}

// ZamEQ2 with its four bands active (two peaking bands and two shelves, gains in dB).
std::unique_ptr<Rig> peer() {
    return std::make_unique<Rig>(
        PEER, true, std::vector<std::pair<clap_id, double>>{{0, 3}, {3, -4}, {6, 2}, {8, -3}});
}

void setCounters(benchmark::State& st, double seconds, double frames) {
    const double ns = seconds * 1e9 / frames;
    st.counters["ns/frame"] = ns;
    st.counters["core%@48k"] = ns * RATE * 1e-9 * 100;
}

using Clock = std::chrono::steady_clock;

void runSteady(benchmark::State& st, Rig& rig) {
    if (!rig.ok) {
        st.SkipWithError(rig.error.c_str());
        return;
    }
    size_t at = 0;
    for (int i = 0; i < 200; ++i, at = (at + BLOCK) % (SOURCE - BLOCK)) rig.block(at); // warm up
    double seconds = 0, frames = 0;
    for (auto _ : st) {
        auto t0 = Clock::now();
        rig.block(at);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        frames += BLOCK;
        at = (at + BLOCK) % (SOURCE - BLOCK);
    }
    benchmark::DoNotOptimize(rig.outSample(1, BLOCK - 1));
    setCounters(st, seconds, frames);
}

void BM_OrvelEQ(benchmark::State& st) {
    auto rig = orvel();
    runSteady(st, *rig);
}

void BM_ZamEQ2_pair(benchmark::State& st) {
    auto rig = peer();
    runSteady(st, *rig);
}

// Both plugins in one loop, block by block; timed separately.
void BM_SideBySide(benchmark::State& st) {
    auto a = orvel();
    auto b = peer();
    if (!a->ok || !b->ok) {
        st.SkipWithError((a->error + " " + b->error).c_str());
        return;
    }
    size_t at = 0;
    for (int i = 0; i < 200; ++i, at = (at + BLOCK) % (SOURCE - BLOCK)) a->block(at), b->block(at);
    double ta = 0, tb = 0, frames = 0;
    for (auto _ : st) {
        auto t0 = Clock::now();
        a->block(at);
        auto t1 = Clock::now();
        b->block(at);
        auto t2 = Clock::now();
        ta += std::chrono::duration<double>(t1 - t0).count();
        tb += std::chrono::duration<double>(t2 - t1).count();
        frames += BLOCK;
        at = (at + BLOCK) % (SOURCE - BLOCK);
    }
    st.counters["orvel_ns/frame"] = ta * 1e9 / frames;
    st.counters["zam_ns/frame"] = tb * 1e9 / frames;
    st.counters["orvel_core%@48k"] = ta * 1e9 / frames * RATE * 1e-9 * 100;
    st.counters["zam_core%@48k"] = tb * 1e9 / frames * RATE * 1e-9 * 100;
    st.counters["ratio"] = tb > 0 ? ta / tb : 0;
}

// The CLAP plugin and the same plugin through the VST3 bridge, alternating block by
// block; "ratio" is the VST3 path's cost over the CLAP path's (the bridge's overhead).
void BM_ClapVsVst3(benchmark::State& st) {
    auto a = orvel();
    Vst3Rig b(ORVEL_VALUES);
    if (!a->ok || !b.ok) {
        st.SkipWithError((a->error + " " + b.error).c_str());
        return;
    }
    size_t at = 0;
    for (int i = 0; i < 200; ++i, at = (at + BLOCK) % (SOURCE - BLOCK)) a->block(at), b.block(at);
    double ta = 0, tb = 0, frames = 0;
    for (auto _ : st) {
        auto t0 = Clock::now();
        a->block(at);
        auto t1 = Clock::now();
        b.block(at);
        auto t2 = Clock::now();
        ta += std::chrono::duration<double>(t1 - t0).count();
        tb += std::chrono::duration<double>(t2 - t1).count();
        frames += BLOCK;
        at = (at + BLOCK) % (SOURCE - BLOCK);
    }
    benchmark::DoNotOptimize(b.outSample(1, BLOCK - 1));
    // Both paths run the same plugin on the same input: the same output.
    if (a->outSample(1, BLOCK - 1) != b.outSample(1, BLOCK - 1)) st.SkipWithError("outputs differ");
    st.counters["clap_ns/frame"] = ta * 1e9 / frames;
    st.counters["vst3_ns/frame"] = tb * 1e9 / frames;
    st.counters["ratio"] = ta > 0 ? tb / ta : 0;
}

// Silent input once the plugin has been silent for more than two seconds.
void runIdle(benchmark::State& st, Rig& rig) {
    if (!rig.ok) {
        st.SkipWithError(rig.error.c_str());
        return;
    }
    for (size_t f = 0; f < size_t(2.5 * RATE); f += BLOCK) rig.block(0, true);
    double seconds = 0, frames = 0;
    for (auto _ : st) {
        auto t0 = Clock::now();
        rig.block(0, true);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        frames += BLOCK;
    }
    setCounters(st, seconds, frames);
}

void BM_OrvelEQ_idle(benchmark::State& st) {
    auto rig = orvel();
    runIdle(st, *rig);
}

void BM_ZamEQ2_pair_idle(benchmark::State& st) {
    auto rig = peer();
    runIdle(st, *rig);
}

// What the host side of the idle figures costs by itself: the rig copying a silent
// stereo block into its buffers, without a process call.
void BM_HarnessCopyOnly(benchmark::State& st) {
    oeqhost::PortSpec port{2, oeqhost::Width::F32};
    oeqhost::Process p({port}, {port}, BLOCK);
    double seconds = 0, frames = 0;
    for (auto _ : st) {
        auto t0 = Clock::now();
        for (int c = 0; c < 2; ++c) {
            float* in = p.in(0, c);
            for (uint32_t i = 0; i < BLOCK; ++i) in[i] = 0.f;
            benchmark::DoNotOptimize(in);
        }
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
        frames += BLOCK;
    }
    setCounters(st, seconds, frames);
}

} // namespace

BENCHMARK(BM_OrvelEQ)->MinTime(1.0);
BENCHMARK(BM_ZamEQ2_pair)->MinTime(1.0);
BENCHMARK(BM_SideBySide)->MinTime(2.0);
BENCHMARK(BM_ClapVsVst3)->MinTime(2.0);
BENCHMARK(BM_OrvelEQ_idle)->MinTime(0.5);
BENCHMARK(BM_ZamEQ2_pair_idle)->MinTime(0.5);
BENCHMARK(BM_HarnessCopyOnly)->MinTime(0.5);
BENCHMARK_MAIN();
