// The spectrum analyser's share of an editor tick at 1400 and 2600 px (the second
// argument): the tap drained and both spectra transformed and smoothed (tickAnalyser,
// with one 33 ms tick's worth of new frames at 48 or 96 kHz), its picture drawn behind
// the curves (drawAnalyser), both together, and a whole frame with the analyser on.
//
// Run: build/bench/editor/oeq_editor_bench --benchmark_filter=Analyser
#include "editor/gui.h"
#include "editor/prefs.h"
#include "tools/noise.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// An editor with the analyser on, fed a tick's worth of pink noise per readTap drain.
struct Rig {
    oeqgui::Gui g;
    std::vector<float> noise;
    size_t at = 0, perTick = 0, left = 0;
    double rate;
    int width;
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;

    Rig(double r, int w) : rate(r), width(w) {
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("HOME");
        cvw::prefs()[cvw::PREF_ANALYSER] = 1;
        oeqtool::Pink pink(7);
        noise.resize(1 << 18);
        for (float& x : noise) x = float(pink.next() * 0.05);
        perTick = size_t(rate * 0.033);
        g.width = width;
        g.getParam = [](int id) { return id == 13 ? 1.0 : 0.0; };
        g.setParam = [](int, double) {};
        g.readTap = [this](bool on, float* in, float* out, size_t max, double& rt,
                           bool&) -> size_t {
            rt = rate;
            const size_t n = on ? std::min({max, left, noise.size() - at}) : 0;
            std::copy_n(noise.begin() + long(at), n, in);
            std::copy_n(noise.begin() + long(at), n, out);
            at = (at + n) % (noise.size() - 8192);
            left -= n;
            return n;
        };
        surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, width * 990 / 2000);
        cr = cairo_create(surface);
        for (int i = 0; i < 20; ++i) tick(); // a full window of samples
    }
    ~Rig() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        cvw::prefs()[cvw::PREF_ANALYSER] = 0;
    }
    bool tick() {
        left = perTick;
        return g.tickAnalyser();
    }
    // The spectrum layer alone, in the graph's units as the frame draws it.
    void drawLayer() {
        cairo_save(cr);
        cairo_translate(cr, 0, 240 * width / 2000.0);
        cairo_scale(cr, width / 1200.0, width / 1200.0);
        cairo_translate(cr, 0, 150);
        g.drawAnalyser(cr);
        cairo_restore(cr);
        cairo_surface_flush(surface);
    }
};

void BM_AnalyserTransform(benchmark::State& state) {
    Rig r(double(state.range(0)), int(state.range(1)));
    for (auto _ : state) benchmark::DoNotOptimize(r.tick());
}

void BM_AnalyserDraw(benchmark::State& state) {
    Rig r(48000, int(state.range(0)));
    for (auto _ : state) r.drawLayer();
}

void BM_AnalyserTickAndDraw(benchmark::State& state) {
    Rig r(double(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        r.tick();
        r.drawLayer();
    }
}

void BM_AnalyserWholeFrame(benchmark::State& state) {
    Rig r(48000, int(state.range(0)));
    for (auto _ : state) {
        r.tick();
        r.g.drawTo(r.cr);
        cairo_surface_flush(r.surface);
    }
}

BENCHMARK(BM_AnalyserTransform)
    ->ArgsProduct({{48000, 96000}, {1400, 2600}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalyserDraw)->Arg(1400)->Arg(2600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalyserTickAndDraw)
    ->ArgsProduct({{48000, 96000}, {1400, 2600}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnalyserWholeFrame)->Arg(1400)->Arg(2600)->Unit(benchmark::kMicrosecond);

} // namespace
