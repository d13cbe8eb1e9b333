// oeq-editor-window: the Orvel EQ editor in a window of its own, without a DAW. The
// built .clap is loaded through the host library and hosted the way a CLAP host does
// it: a top-level X11 window, the editor embedded with set_parent, the 33 ms timer
// served from the event loop, and the built-in demo signal processed in real time on
// an audio thread of its own (no audio device: blocks are paced by the clock), so the
// status line shows a real load. Edits made in the editor are printed as the host
// receives them; --sweep moves a parameter as host automation would.
//
// Threads as CLAP wants them: process on the audio thread only, everything else
// (gui, timer, parameter texts) on this program's main thread.
//
// Exit status: 0 done, 1 a plugin, display or file failure, 2 a usage error.

#include "editor/size.h"
#include "tools/demo.h"
#include "tools/equaliser.h"
#include "tools/settings.h"
#include "tools/units.h"

#include <clap/ext/gui.h>
#include <clap/ext/params.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>

#include <cairo.h>
// Xlib last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace oeqtool;

namespace {

// The limits printed here are the ones toNumber enforces in parseArgs.
const char* const HELP = R"(Usage: oeq-editor-window [options]

Opens the Orvel EQ editor in a window of its own and plays the built-in demo signal
through the plugin in real time (silently: no audio device is used), so the editor, its
status line and its response graph can be tried without a DAW. Parameter changes made
in the editor are printed as a host receives them. Close the window or press Ctrl-C to end.

  -w, --width PIXELS     editor width, 700 to 2600 (default 1400); the height follows
  -s, --set NAME=VALUE   set one parameter first, as oeq-render --set does; repeat for more
      --sweep NAME       move a parameter over its range and back every 4 seconds, as host
                         automation (the editor follows at its next tick)
      --block FRAMES     audio block size, 16 to 8192 (default 256)
      --seconds S        end by itself after S seconds (default: run until closed)
      --screenshot FILE  write the window as a PNG before ending
      --plugin PATH      the OrvelEQ.clap to use (default: as oeq-render finds it)
  -h, --help             this text

Example:
  oeq-editor-window --sweep mid2.freq -s "mid2.gain=+6 dB"
)";

// The single rate used for the demo signal, activation, block pacing and sweep timing.
constexpr double RATE = 48000;
// One full cycle: 2 s up from min to max, then 2 s back down.
constexpr double SWEEP_PERIOD = 4.0; // s
// The period of tickTimers calls, and also the longest a poll in the main loop waits.
constexpr int TICK_MS = 33;

// seconds 0 means run until the window closes or a signal arrives.
struct Options {
    std::string plugin, screenshot, sweep;
    oeqtool::SettingList sets;
    int width = 1400;
    int block = 256;
    double seconds = 0;
    bool help = false;
};

// Set by a signal, the window's close message, the --seconds limit or a refused start. Both
// threads poll it, and being atomic lets each see the other's write.
std::atomic<bool> g_stop{false};
// Only stores the flag; both loops notice it on their next pass.
void onSignal(int) {
    g_stop = true;
}

int fail(int code, const std::string& msg) {
    std::fprintf(stderr, "oeq-editor-window: error: %s\n", msg.c_str());
    return code;
}

// Written as !(v >= lo && v <= hi) so a NaN also fails. Empty text fails because strtod leaves end
// at the '\0'. Callers cast the result to int, so "900.7" becomes 900.
bool toNumber(const std::string& s, double lo, double hi, double& out) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || *end || !(v >= lo && v <= hi)) return false;
    out = v;
    return true;
}

// Help is handled before any value is taken, so -h never swallows the next word.
bool parseArgs(int argc, char** argv, Options& o, std::string& err) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i], v;
        if (a == "-h" || a == "--help") {
            o.help = true;
            continue;
        }
        const size_t eq = a.find('=');
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            v = a.substr(eq + 1);
            a = a.substr(0, eq);
        } else if (i + 1 < argc) {
            v = argv[++i];
        } else {
            err = "option " + a + " needs a value";
            return false;
        }
        double n = 0;
        if (a == "-w" || a == "--width") {
            if (!toNumber(v, oeqgui::MIN_WIDTH, oeqgui::MAX_WIDTH, n)) {
                err = "--width needs a number of pixels from " + std::to_string(oeqgui::MIN_WIDTH) +
                      " to " + std::to_string(oeqgui::MAX_WIDTH) + " (got \"" + v + "\")";
                return false;
            }
            o.width = int(n);
        } else if (a == "--block") {
            if (!toNumber(v, 16, 8192, n)) {
                err = "--block needs a number of frames from 16 to 8192 (got \"" + v + "\")";
                return false;
            }
            o.block = int(n);
        } else if (a == "--seconds") {
            if (!toNumber(v, 0, 1e6, n)) {
                err = "--seconds needs a number of seconds (got \"" + v + "\")";
                return false;
            }
            o.seconds = n;
        } else if (a == "-s" || a == "--set") {
            if (!addSetting(v, o.sets, err)) return false;
        } else if (a == "--sweep") {
            // The name is resolved later in main through findParam.
            o.sweep = v;
        } else if (a == "--screenshot") {
            o.screenshot = v;
        } else if (a == "--plugin") {
            o.plugin = v;
        } else {
            err = "unknown option " + a + " (see --help)";
            return false;
        }
    }
    return true;
}

// What the audio thread hands to the main thread: the events the plugin sent.
struct Outbox {
    // The audio thread appends under this lock, and the main thread swaps the whole vector out
    // under it. Neither thread holds it while printing.
    std::mutex mtx;
    // The type tells a value from a gesture begin or end; gestures carry a value of 0.
    std::vector<std::pair<int, std::pair<uint16_t, double>>> events; // id, (type, value)
};

// The audio thread: the demo signal in real time, blocks paced by the clock.
void audioLoop(oeqhost::Instance& inst, const Options& o, int sweepId, double lo, double hi,
               Outbox& box) {
    // Built once; pos wraps modulo frames, so the signal loops for as long as the program runs.
    const std::vector<float> demo = demoSignal(RATE);
    const size_t frames = demo.size() / 2;
    // One stereo 32-bit float input and output. framesCount is fixed, so every call processes a
    // full block.
    oeqhost::Process p({{2, oeqhost::Width::F32}}, {{2, oeqhost::Width::F32}}, uint32_t(o.block));
    p.framesCount = uint32_t(o.block);
    p.outEvents.reserve(1024);
    size_t pos = 0;
    uint64_t done = 0;
    // A refused start sets g_stop, which also ends the main loop, so the program does not keep an
    // editor open with nothing processing.
    if (!inst.start()) { // start and stop processing belong to the audio thread
        g_stop = true;
        return;
    }
    // Block n is due at start + n * block / RATE. sleep_until returns at once for a time already
    // past, so late blocks catch up and the average rate stays RATE.
    const auto start = std::chrono::steady_clock::now();
    while (!g_stop) {
        float* l = p.in(0, 0);
        float* r = p.in(0, 1);
        // Copies the interleaved demo into the separate left and right input channels.
        for (int i = 0; i < o.block; ++i, pos = (pos + 1) % frames) {
            l[i] = demo[2 * pos];
            r[i] = demo[2 * pos + 1];
        }
        p.inEvents.clear();
        if (sweepId >= 0) {
            // A triangle over the parameter's range, one point per block.
            const double ph = std::fmod(double(done) / RATE / SWEEP_PERIOD, 1.0);
            const double tri = ph < 0.5 ? 2 * ph : 2 - 2 * ph;
            p.inEvents.pushParam(clap_id(sweepId), lo + (hi - lo) * tri);
        }
        p.outEvents.clear();
        inst.process(p);
        if (p.outEvents.size()) {
            // The lock is taken only when there is something to hand over.
            std::lock_guard<std::mutex> lock(box.mtx);
            for (uint32_t i = 0; i < p.outEvents.size(); ++i) {
                const clap_event_header* h = p.outEvents.at(i);
                // Only value and gesture events are forwarded; other output event types are
                // dropped.
                if (h->type == CLAP_EVENT_PARAM_VALUE) {
                    auto v = reinterpret_cast<const clap_event_param_value*>(h);
                    box.events.push_back({int(v->param_id), {h->type, v->value}});
                } else if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                           h->type == CLAP_EVENT_PARAM_GESTURE_END) {
                    auto g = reinterpret_cast<const clap_event_param_gesture*>(h);
                    box.events.push_back({int(g->param_id), {h->type, 0.0}});
                }
            }
        }
        done += uint64_t(o.block);
        std::this_thread::sleep_until(start + std::chrono::duration<double>(done / RATE));
    }
    // stop runs on the same thread as start.
    inst.stop();
}

// The window's pixels as a PNG (a 24-bit TrueColor visual, as Xvfb and desktops have).
bool writeScreenshot(Display* d, Window w, const std::string& path, std::string& err) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) {
        err = "cannot read the window";
        return false;
    }
    XImage* im = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!im) {
        err = "cannot read the window's pixels";
        return false;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, a.width, a.height);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // cairo requires a flush before its pixel buffer is written directly, and mark_dirty
    // afterwards.
    cairo_surface_flush(s);
    for (int y = 0; y < a.height; ++y) {
        auto row = reinterpret_cast<uint32_t*>(data + size_t(y) * size_t(stride));
        // Keeps the low 24 bits, the red, green and blue of a 24-bit TrueColor pixel, which is the
        // layout RGB24 uses. The unused top byte stays 0.
        for (int x = 0; x < a.width; ++x) row[x] = uint32_t(XGetPixel(im, x, y) & 0xFFFFFF);
    }
    XDestroyImage(im);
    cairo_surface_mark_dirty(s);
    const cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) {
        err = "cannot write '" + path + "': " + cairo_status_to_string(st);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string err;
    if (!parseArgs(argc, argv, o, err)) return fail(2, err);
    if (o.help) {
        std::fputs(HELP, stdout);
        return 0;
    }
    int sweepId = -1;
    // The sweep name is checked before anything is loaded, so a wrong name is a usage error (2).
    if (!o.sweep.empty() && (sweepId = findParam(o.sweep, err)) < 0) return fail(2, err);

    std::string pluginPath;
    if (!findPlugin(o.plugin, pluginPath, err)) return fail(1, err);
    Equaliser eq;
    if (!eq.open(pluginPath, err)) return fail(1, err);
    // Settings are applied before the editor exists and before activation, so the editor opens
    // showing them.
    if (!o.sets.empty() && !applySettings(eq, o.sets, err)) return fail(2, err);
    oeqhost::Instance& inst = eq.instance();
    const clap_plugin* plug = inst.plugin();
    auto gui = inst.ext<clap_plugin_gui>(CLAP_EXT_GUI);
    auto params = inst.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (!gui || !params) return fail(1, pluginPath + " has no X11 editor");
    // Falls back to the id number when the plugin gives no info for it.
    auto paramName = [&](int id) {
        clap_param_info info{};
        return params->get_info(plug, uint32_t(id), &info) ? std::string(info.name)
                                                           : std::to_string(id);
    };
    double lo = 0, hi = 0;
    if (sweepId >= 0) {
        clap_param_info info{};
        // The sweep spans the parameter's own min and max. If get_info fails, info stays
        // zero-initialised and lo and hi are 0.
        params->get_info(plug, uint32_t(sweepId), &info);
        lo = info.min_value;
        hi = info.max_value;
    }

    Display* d = XOpenDisplay(nullptr);
    if (!d) return fail(1, "cannot open the X display (is DISPLAY set?)");
    uint32_t w = uint32_t(o.width), h = 0;
    // Asks the editor for the size it accepts at the requested width, with h starting at 0; the
    // window is created at that size.
    gui->adjust_size(plug, &w, &h);

    XSetWindowAttributes attr{};
    attr.background_pixel = BlackPixel(d, DefaultScreen(d));
    attr.event_mask = StructureNotifyMask;
    const Window top = XCreateWindow(d, DefaultRootWindow(d), 0, 0, w, h, 0, CopyFromParent,
                                     InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attr);
    XStoreName(d, top, "Orvel EQ");
    XSizeHints* hints = XAllocSizeHints();
    // Bounds the window to the editor's widths at its fixed aspect, so the window manager offers
    // only sizes the editor takes.
    hints->flags = PMinSize | PMaxSize | PAspect;
    hints->min_width = oeqgui::MIN_WIDTH;
    hints->min_height = oeqgui::windowHeight(oeqgui::MIN_WIDTH);
    hints->max_width = oeqgui::MAX_WIDTH;
    hints->max_height = oeqgui::windowHeight(oeqgui::MAX_WIDTH);
    hints->min_aspect.x = hints->max_aspect.x = oeqgui::ASPECT_W;
    hints->min_aspect.y = hints->max_aspect.y = oeqgui::ASPECT_H;
    XSetWMNormalHints(d, top, hints);
    XFree(hints);
    // Registering WM_DELETE_WINDOW turns the close button into a ClientMessage, which the loop
    // handles by stopping.
    Atom wmDelete = XInternAtom(d, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(d, top, &wmDelete, 1);
    XMapWindow(d, top);
    // The window must exist on the server before the plugin is given it as a parent.
    XSync(d, False);

    clap_window cw{};
    cw.api = CLAP_WINDOW_API_X11;
    cw.x11 = top;
    // The calls run in the order create, size, parent, show. The first failure closes the display
    // and exits 1 before anything is activated.
    if (!gui->create(plug, CLAP_WINDOW_API_X11, false) || !gui->set_size(plug, w, h) ||
        !gui->set_parent(plug, &cw) || !gui->show(plug)) {
        XCloseDisplay(d);
        return fail(1, "the plugin could not open its editor");
    }
    std::printf(
        "Orvel EQ editor, %u x %u, playing the demo signal at %.0f Hz in %d-frame blocks%s\n", w, h,
        RATE, o.block, sweepId >= 0 ? (", sweeping " + paramName(sweepId)).c_str() : "");
    std::fflush(stdout);

    // Activated on the main thread before the audio thread exists, since that thread begins by
    // calling start.
    if (!inst.activate(RATE, 1, uint32_t(o.block))) {
        gui->destroy(plug);
        XCloseDisplay(d);
        return fail(1, "the plugin could not be activated");
    }
    // The handlers are installed only now, so a Ctrl-C during setup ends the program the default
    // way.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    Outbox box;
    // inst, o and box are passed by reference; all of them live in main until after join.
    std::thread audio(audioLoop, std::ref(inst), std::cref(o), sweepId, lo, hi, std::ref(box));

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto nextTick = start;
    uint32_t curW = w;
    while (!g_stop) {
        // With seconds 0 this check never ends the loop.
        if (o.seconds > 0 && clock::now() - start >= std::chrono::duration<double>(o.seconds))
            break;
        const auto now = clock::now();
        if (now >= nextTick) {
            inst.tickTimers();
            // Ticks keep their schedule. If the loop fell more than a tick behind, the schedule
            // restarts from now instead of firing a burst of catch-up ticks.
            nextTick += std::chrono::milliseconds(TICK_MS);
            if (nextTick < now) nextTick = now + std::chrono::milliseconds(TICK_MS);
        }
        std::vector<std::pair<int, std::pair<uint16_t, double>>> events;
        {
            std::lock_guard<std::mutex> lock(box.mtx);
            // The swap empties the shared vector in one step, so printing runs without the lock
            // and never holds up the audio thread.
            events.swap(box.events);
        }
        for (auto& e : events) {
            const std::string name = paramName(e.first);
            // Value events are printed with the plugin's own text for them, fetched on this main
            // thread.
            if (e.second.first == CLAP_EVENT_PARAM_VALUE)
                std::printf("%-22s %10.4f  %s\n", name.c_str(), e.second.second,
                            eq.text(e.first, e.second.second).c_str());
            else
                std::printf("%-22s %s\n", name.c_str(),
                            e.second.first == CLAP_EVENT_PARAM_GESTURE_BEGIN ? "(drag begins)"
                                                                             : "(drag ends)");
        }
        if (!events.empty()) std::fflush(stdout);

        // Drains every queued X event before the next wait.
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == ClientMessage && Atom(ev.xclient.data.l[0]) == wmDelete) g_stop = true;
            if (ev.type == ConfigureNotify && ev.xconfigure.window == top) {
                // The editor follows the window's width, at its own aspect.
                uint32_t nw = uint32_t(std::max(0, ev.xconfigure.width)), nh = 0;
                gui->adjust_size(plug, &nw, &nh);
                // Only a change of width resizes the editor; moves and same-width configures are
                // ignored.
                if (nw != curW) {
                    gui->set_size(plug, nw, nh);
                    curW = nw;
                }
            }
        }
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - clock::now());
        pollfd pfd{ConnectionNumber(d), POLLIN, 0};
        // Waits for X input or the next tick, whichever comes first, and never longer than one
        // tick. A tick already due gives a timeout of 0, which just checks.
        poll(&pfd, 1, int(std::max<long>(0, std::min<long>(wait.count(), TICK_MS))));
    }
    // Also needed when the loop ended through --seconds, so the audio thread stops before join.
    g_stop = true;
    audio.join();

    int status = 0;
    if (!o.screenshot.empty()) {
        // Sync first so all drawing requests have reached the server before the pixels are read.
        XSync(d, False);
        if (!writeScreenshot(d, top, o.screenshot, err)) status = fail(1, err);
    }
    // Deactivation comes after the audio thread has joined, and the editor is destroyed before its
    // parent window, which goes before the display.
    inst.deactivate();
    gui->destroy(plug);
    XDestroyWindow(d, top);
    XCloseDisplay(d);
    return status;
}
