// Cost of the editor's 33 ms timer tick on a real X server (run under Xvfb:
// scripts/with-xvfb.sh build/bench/editor/oeq_tick_bench), through the built
// OrvelEQ.clap as a host drives it: a tick with nothing changed (events drained, the
// snapshot compared, no exchange with the server) and a tick that repaints the
// window after one parameter change, at 1400 and 2600 px and in a 65535 x 32767 window
// (the most X allows; the editor draws 2600 px of it).
#include <benchmark/benchmark.h>

#include "host/host.h"
#include <clap/ext/gui.h>
#include <clap/ext/params.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <X11/Xlib.h>

namespace {

struct Hosted {
    std::unique_ptr<oeqhost::Library> lib;
    std::unique_ptr<oeqhost::Instance> in;
    Display* x = nullptr;
    Window top = 0;
    const clap_plugin_gui* gui = nullptr;

    explicit Hosted(uint32_t width) {
        std::string err;
        lib = oeqhost::Library::open(OEQ_PLUGIN_PATH, &err);
        x = XOpenDisplay(nullptr);
        // A server that has just started (or is busy) may refuse a connection at first.
        for (int tries = 0; !x && tries < 20; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            x = XOpenDisplay(nullptr);
        }
        if (!lib || !x) {
            std::fprintf(stderr, "oeq_tick_bench: %s\n",
                         !lib ? err.c_str() : "no X server (run under scripts/with-xvfb.sh)");
            std::exit(1);
        }
        in = oeqhost::Instance::create(*lib);
        gui = in->ext<clap_plugin_gui>(CLAP_EXT_GUI);
        uint32_t w = width, h = 0;
        gui->adjust_size(in->plugin(), &w, &h);
        if (width > w) { // a host that makes the window larger than the editor asks
            w = width;
            h = 32767;
        }
        top = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, std::min(w, 2800u),
                                  std::min(h, 1600u), 0, 0, 0);
        XMapWindow(x, top);
        XSync(x, False);
        clap_window cw{CLAP_WINDOW_API_X11, {}};
        cw.x11 = top;
        gui->create(in->plugin(), CLAP_WINDOW_API_X11, false);
        gui->set_size(in->plugin(), w, h);
        gui->set_parent(in->plugin(), &cw);
        gui->show(in->plugin());
        for (int i = 0; i < 20; ++i) in->tickTimers(); // first frames, caches warm
    }
    ~Hosted() {
        gui->destroy(in->plugin());
        in.reset();
        XDestroyWindow(x, top);
        XCloseDisplay(x);
    }
    void set(clap_id id, double v) {
        oeqhost::InputEvents ev;
        ev.pushParam(id, v);
        oeqhost::OutputEvents out;
        in->ext<clap_plugin_params>(CLAP_EXT_PARAMS)->flush(in->plugin(), ev.list(), out.list());
    }
};

void BM_TickIdle(benchmark::State& state) {
    Hosted h(uint32_t(state.range(0)));
    for (auto _ : state) h.in->tickTimers();
}
BENCHMARK(BM_TickIdle)->Arg(1400)->Unit(benchmark::kMicrosecond);

void BM_TickRepaintAfterOneChange(benchmark::State& state) {
    Hosted h(uint32_t(state.range(0)));
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        h.set(5, (++i & 1) ? 2.5 : -2.5); // MID 2 GAIN, as automation would move it
        state.ResumeTiming();
        h.in->tickTimers();
    }
}
BENCHMARK(BM_TickRepaintAfterOneChange)
    ->Arg(1400)
    ->Arg(2600)
    ->Arg(65535)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
