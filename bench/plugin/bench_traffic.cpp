// How long the audio thread's process call can take while the editor floods edits on
// the main thread: the plugin linked in (to reach the editor's hooks), driven through
// the project's host library. The audio thread runs 64-frame stereo blocks back to
// back; the main thread meanwhile drags one knob after another (a gesture of many
// values) with clicks on other parameters in between, as fast as it can. A process call
// that has to wait for the editor shows as a long call.
//
// Counters, in microseconds per process call over all timed blocks:
//   max_us, p999_us, p99_us, median_us; over100us_ppm: calls longer than 100 us per
//   million; "edits": the editor's edits per iteration.
//   Quiet:  no edits, the figures of the blocks alone on this machine;
//   Flood:  the editor floods edits the whole time;
//   FloodWithStalls: the same, with the host's audio thread pausing 20 ms after every
//          500 blocks (a host busy elsewhere), so the editor's queue runs full between
//          blocks and the editor coalesces it, under its lock, while blocks resume.
// Run: <build>/bench/plugin/oeq_bench_traffic [--benchmark_repetitions=3]
#include <benchmark/benchmark.h>
#include <clap/entry.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "host/host.h"
#include "params/hooks.h"
#include "params/instance.h"

namespace {

constexpr uint32_t FRAMES = 64; // per block
constexpr int BLOCKS = 50000;   // timed blocks per iteration
constexpr const char* PLUGIN_ID = "com.corvane.orvel-eq";

oeqhost::Library& library() {
    static std::unique_ptr<oeqhost::Library> l = oeqhost::Library::wrap(&clap_entry, "in-process");
    return *l;
}

// The editor's side: a drag of 16 values on `id`, then a click on another parameter.
long editBurst(Plugin* pl, int id, int round) {
    gesture(pl, id, true);
    for (int i = 0; i < 16; ++i) setParam(pl, id, (i % 2 ? 0.25 : 0.75) + round * 1e-6);
    gesture(pl, id, false);
    setParam(pl, 14 - id, (round % 3) * 0.25 + 0.125);
    return 17;
}

void run(benchmark::State& state, bool flood, bool stalls) {
    auto in = oeqhost::Instance::create(library(), PLUGIN_ID);
    if (!in || !in->activate(48000, FRAMES, FRAMES)) {
        state.SkipWithError("no instance");
        return;
    }
    Plugin* pl = static_cast<Plugin*>(in->plugin()->plugin_data);
    std::vector<double> us;
    us.reserve(size_t(BLOCKS) * 8);
    long edits = 0;
    bool started = false;
    for (auto _ : state) {
        std::atomic<bool> done{false};
        std::vector<double> times(BLOCKS);
        std::thread audio([&] {
            if (!started) started = in->start();
            oeqhost::Process p({{2}}, {{2}}, FRAMES);
            p.outEvents.reserve(1 << 16);
            uint32_t seed = 1;
            for (int b = 0; b < BLOCKS; ++b) {
                for (uint32_t c = 0; c < 2; ++c)
                    for (uint32_t f = 0; f < FRAMES; ++f) {
                        seed = seed * 1664525u + 1013904223u;
                        p.in(0, c)[f] = 0.3f * (float(seed >> 8) / float(1 << 24) * 2.f - 1.f);
                    }
                p.outEvents.clear();
                const auto t0 = std::chrono::steady_clock::now();
                in->process(p);
                const auto t1 = std::chrono::steady_clock::now();
                times[size_t(b)] = std::chrono::duration<double, std::micro>(t1 - t0).count();
                if (stalls && b % 500 == 499)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            done.store(true);
        });
        for (int round = 0; flood && !done.load(); ++round) {
            edits += editBurst(pl, round % 6, round);
            // The host library records every extension query (each edit asks for
            // "clap.params"); a list of millions would stall the editor as it grows.
            in->extensionQueries.clear();
        }
        audio.join();
        us.insert(us.end(), times.begin(), times.end());
    }
    std::sort(us.begin(), us.end());
    auto at = [&us](double q) {
        return us[std::min(us.size() - 1, size_t(q * double(us.size())))];
    };
    state.counters["max_us"] = us.back();
    state.counters["p999_us"] = at(0.999);
    state.counters["p99_us"] = at(0.99);
    state.counters["median_us"] = at(0.5);
    const auto slow = std::count_if(us.begin(), us.end(), [](double t) { return t > 100; });
    state.counters["over100us_ppm"] = 1e6 * double(slow) / double(us.size());
    state.counters["edits"] = double(edits) / double(state.iterations());
}

void Quiet(benchmark::State& state) {
    run(state, false, false);
}
void Flood(benchmark::State& state) {
    run(state, true, false);
}
void FloodWithStalls(benchmark::State& state) {
    run(state, true, true);
}

} // namespace

BENCHMARK(Quiet)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Flood)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FloodWithStalls)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
