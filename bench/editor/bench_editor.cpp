// One full editor frame (drawTo into an image surface) at 1400 and 2600 px, with the
// scaled faceplate and the curves kept from the previous frame (warm) or dropped before
// every frame (cold), and the decoding of the embedded faceplate.
//
// Run: build/bench/editor/oeq_editor_bench
#include "editor/gui.h"
#include "editor/panel.h"
#include "editor/prefs.h"
#include "editor/size.h"

#include "dsp/curves.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>

namespace {

// A busy setting: every band away from 0 dB, the band list shown.
void setting(double* v) {
    const double s[16] = {2, 2, -1.5, 6, 3, 3, 4, 6, -2, 7, 8, 1.5, 1, 1, 1, -3};
    for (int i = 0; i < 16; ++i) v[i] = s[i];
}

void frame(benchmark::State& state, bool warm) {
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    cvw::prefs()[cvw::PREF_BANDS] = 1;
    double v[NUM_PARAMS] = {};
    setting(v);
    oeq::Setting st;
    st.gain[0] = 0.4, st.gain[1] = -0.3, st.gain[2] = 0.6, st.gain[3] = -0.4, st.gain[4] = 0.3;
    oeqgui::Gui g;
    g.width = int(state.range(0));
    g.height = oeqgui::windowHeight(g.width);
    g.panel = oeqgui::decodePanel();
    g.getParam = [&](int id) { return v[id]; };
    g.setParam = [](int, double) {};
    g.statusText = [] {
        return std::string("CPU 1.2 % of one core · 2x internal rate · 48000 Hz");
    };
    g.fillCurves = [&](std::vector<double>& now, std::vector<double>& flat) {
        oeq::curves(st, now, flat);
    };
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, g.width, g.height);
    cairo_t* cr = cairo_create(s);
    g.drawTo(cr);
    for (auto _ : state) {
        if (!warm) {
            g.scaledPanel.reset();
            g.curveKey.clear();
        }
        g.drawTo(cr);
        cairo_surface_flush(s);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

void BM_FrameWarm(benchmark::State& state) {
    frame(state, true);
}
void BM_FrameCold(benchmark::State& state) {
    frame(state, false);
}

void BM_DecodeFaceplate(benchmark::State& state) {
    for (auto _ : state) {
        oeqgui::SurfacePtr p = oeqgui::decodePanel();
        benchmark::DoNotOptimize(p.get());
    }
}

BENCHMARK(BM_FrameWarm)->Arg(1400)->Arg(2600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameCold)->Arg(1400)->Arg(2600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFaceplate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
