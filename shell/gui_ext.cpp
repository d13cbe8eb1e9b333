// The editor in the host's window. The open editors of the process share one X
// connection of their own (editor/xconn.h; the events of their windows arrive there,
// apart from the host's event loop); each creates a child window of the window the
// host hands over and draws on it with cairo. There is no thread: input and repaints
// are handled on each tick of a 33 ms host timer.
//
// An edit made in the editor calls into the host while the editor's tick runs, and a
// host may close the editor from inside such a call: the editor object then loses its
// window at once but lives on until its tick has returned (guiPumped, guiRetired).
//
// Locks: guiMtx (recursive) serialises these entry points and guards the editor
// object and the status members; the tick only tries it and skips a busy tick.
// guiMtx comes before evMtx, the X error registry's mutex is innermost. Every entry
// point that talks to the X server runs inside a cvx::Guard.
#include "shell/gui_ext.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "clapx/clapx.h"
#include "editor/fit.h"
#include "editor/gui.h"
#include "editor/panel.h"
#include "editor/size.h"
#include "editor/xconn.h"
#include "editor/xtrap.h"
#include "params/hooks.h"
#include "shell/analyser_tap.h"
#include "shell/oeqplugin.h"

namespace {

constexpr uint32_t TIMER_MS = 33;
// Ticks between refreshes of the load figure: about twice a second.
constexpr int STATUS_TICKS = 14;

const clap_host_timer_support* hostTimer(const Plugin* pl) {
    if (!pl->host || !pl->host->get_extension) return nullptr;
    return static_cast<const clap_host_timer_support*>(
        pl->host->get_extension(pl->host, CLAP_EXT_TIMER_SUPPORT));
}

} // namespace

void unregisterTimer(Plugin* pl) {
    if (pl->timerId == CLAP_INVALID_ID) return;
    const clap_host_timer_support* t = hostTimer(pl);
    if (!t || !t->unregister_timer) return;
    t->unregister_timer(pl->host, pl->timerId);
    pl->timerId = CLAP_INVALID_ID;
}

namespace {

// Frees an editor object and its hold on the shared connection.
void freeEditor(oeqgui::Gui* g) {
    oeqgui::detachEditor(g);
    g->closeWindow(); // the surfaces and the window before the editor object
    delete g;
    oeqgui::releaseDisplay();
}

void destroyEditor(Plugin* pl) {
    oeqgui::Gui* g = pl->gui;
    if (!g) return;
    cvx::Guard trap(pl->dpy); // the window may be gone with the host's already
    tapOff(pl);               // a closed editor shows no spectrum: the audio thread stops copying
    pl->gui = nullptr;
    pl->dpy = nullptr;
    if (g != pl->guiPumped) {
        freeEditor(g);
        return;
    }
    // Closed from inside a host call that its own tick made: the window goes now, the
    // object when the tick returns.
    oeqgui::detachEditor(g);
    g->closeWindow();
    pl->guiRetired = g;
}

void hostLog(const Plugin* pl, clap_log_severity severity, const char* msg) {
    if (!pl->host || !pl->host->get_extension) return;
    auto log = static_cast<const clap_host_log*>(pl->host->get_extension(pl->host, CLAP_EXT_LOG));
    if (log && log->log) log->log(pl->host, severity, msg);
}

void installHooks(oeqgui::Gui* g, Plugin* pl) {
    g->getParam = [pl](int id) { return ::getParam(pl, id); };
    g->setParam = [pl](int id, double v) { ::setParam(pl, id, v); };
    g->statusText = [pl]() { return ::statusText(pl); };
    g->gesture = [pl](int id, bool begin) { ::gesture(pl, id, begin); };
    g->fillCurves = [pl](std::vector<double>& now, std::vector<double>& flat) {
        ::curves(pl, now, flat);
    };
    g->readTap = [pl](bool on, float* in, float* out, size_t max, double& rate, bool& gap) {
        return ::readTap(pl, on, in, out, max, rate, &gap);
    };
}

// Runs f(pl) inside the X error trap with guiMtx held; a failure (an allocation, a
// lock) answers `failed`, with the lock released and the trap closed.
template <class F> bool locked(const clap_plugin* p, bool failed, F f) {
    Plugin* pl = fromClap(p);
    try {
        std::lock_guard<std::recursive_mutex> lock(pl->guiMtx);
        cvx::Guard trap(pl->dpy);
        return f(pl);
    } catch (...) {
        return failed;
    }
}

// Repaint for g_show and g_set_size; a failure leaves the window as it was.
void repaint(oeqgui::Gui* g) {
    try {
        g->repaint();
    } catch (...) {
    }
}

// The size the editor opens at: the chosen width, else the default one scaled for the
// screen's density or the host's scale, fitted to the screen of the instance's connection
// (read now, at creation).
void openingSize(Plugin* pl) {
    const double scale = std::max(pl->guiScale, oeqgui::screenScale(pl->dpy));
    pl->guiW = oeqgui::openingWidth(pl->guiWidthChosen ? pl->guiW : 0, oeqgui::screenWidth(pl->dpy),
                                    scale);
    pl->guiH = oeqgui::layoutHeight(pl->guiW);
}

} // namespace

std::string statusFormat(double cpuLoad, int factor, double sampleRate, bool idle) {
    char buf[160];
    // U+00B7 MIDDLE DOT between the parts.
    std::snprintf(buf, sizeof buf, "CPU %.1f %% of one core \xC2\xB7 %s \xC2\xB7 %.0f Hz%s",
                  cpuLoad * 100.0, factor >= 2 ? "2x internal rate" : "1x", sampleRate,
                  idle ? " \xC2\xB7 idle (silent input)" : "");
    return buf;
}

std::string bypassNote(double bypassValue) {
    // The faceplate's lamp shows "EQ on" alone; the line says why nothing is heard.
    return hostBypassed(bypassValue) ? " \xC2\xB7 bypassed by the host" : "";
}

bool g_supported(const clap_plugin*, const char* api, bool isFloating) noexcept {
    return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !isFloating;
}

bool g_preferred(const clap_plugin*, const char** api, bool* isFloating) noexcept {
    if (api) *api = CLAP_WINDOW_API_X11;
    if (isFloating) *isFloating = false;
    return true;
}

bool g_create(const clap_plugin* p, const char* api, bool isFloating) noexcept {
    Plugin* pl = fromClap(p);
    try {
        if (!g_supported(p, api, isFloating)) return false;
        {
            std::lock_guard<std::recursive_mutex> lock(pl->guiMtx);
            if (!pl->gui) {
                // The editor object holds the shared connection while it lives.
                Display* d = oeqgui::acquireDisplay();
                if (!d) return false; // no X server: a later create tries again
                std::unique_ptr<oeqgui::Gui> g;
                try {
                    g = std::make_unique<oeqgui::Gui>();
                    installHooks(g.get(), pl);
                } catch (...) {
                    oeqgui::releaseDisplay();
                    throw;
                }
                pl->gui = g.release();
                pl->dpy = d;
            }
            // The width survives closing and reopening (or comes from the saved state), as
            // far as the screen allows; the height follows the aspect.
            openingSize(pl);
        }
        const clap_host_timer_support* t = hostTimer(pl);
        if (t && t->register_timer && pl->timerId == CLAP_INVALID_ID) {
            if (!t->register_timer(pl->host, TIMER_MS, &pl->timerId)) pl->timerId = CLAP_INVALID_ID;
        }
        return true;
    } catch (...) {
        return false;
    }
}

void g_destroy(const clap_plugin* p) noexcept {
    Plugin* pl = fromClap(p);
    try {
        // A drag left open gets its end (the same record and flush request as a release).
        int open;
        {
            std::lock_guard<std::mutex> lock(pl->evMtx);
            open = pl->gestureId;
        }
        if (open >= 0) ::gesture(pl, open, false);
        unregisterTimer(pl);
        std::lock_guard<std::recursive_mutex> lock(pl->guiMtx);
        destroyEditor(pl); // the last editor closes the shared connection
    } catch (...) {
    }
}

// The host's scale for a high-density screen: a default opening width grows with it
// (the drawing itself scales with the width). Before the window exists only.
bool g_set_scale(const clap_plugin* p, double scale) noexcept {
    if (!std::isfinite(scale) || scale <= 0) return false;
    return locked(p, false, [&](Plugin* pl) {
        pl->guiScale = scale;
        if (pl->gui && !pl->gui->win && pl->dpy) openingSize(pl);
        return true;
    });
}

bool g_get_size(const clap_plugin* p, uint32_t* width, uint32_t* height) noexcept {
    const Plugin* pl = fromClap(p);
    if (width) *width = uint32_t(std::lround(pl->guiW));
    if (height) *height = uint32_t(std::lround(pl->guiH));
    return true;
}

bool g_can_resize(const clap_plugin*) noexcept {
    return true;
}

bool g_resize_hints(const clap_plugin*, clap_gui_resize_hints* hints) noexcept {
    if (!hints) return false;
    hints->can_resize_horizontally = true;
    hints->can_resize_vertically = true;
    hints->preserve_aspect_ratio = true;
    hints->aspect_ratio_width = uint32_t(oeqgui::ASPECT_W);
    hints->aspect_ratio_height = uint32_t(oeqgui::ASPECT_H);
    return true;
}

bool g_adjust_size(const clap_plugin*, uint32_t* width, uint32_t* height) noexcept {
    if (!width || !height) return false;
    const double x = std::fmin(oeqgui::MAX_WIDTH, std::fmax(oeqgui::MIN_WIDTH, double(*width)));
    *width = uint32_t(std::lround(x));
    *height = uint32_t(oeqgui::windowHeight(int(*width)));
    return true;
}

bool g_set_size(const clap_plugin* p, uint32_t width, uint32_t height) noexcept {
    return locked(p, true, [&](Plugin* pl) {
        pl->guiW = width; // the host's size, taken unchanged
        pl->guiH = height;
        pl->guiWidthChosen = true;
        oeqgui::Gui* g = pl->gui;
        if (g && g->win) {
            // (An X window is at most 65535 pixels each way.)
            g->resizeWindow(int(std::min<uint32_t>(width, 65535)),
                            int(std::min<uint32_t>(height, 65535)));
            if (g->surface) repaint(g);
        }
        return true;
    });
}

bool g_set_parent(const clap_plugin* p, const clap_window* window) noexcept {
    return locked(p, false, [&](Plugin* pl) {
        oeqgui::Gui* g = pl->gui;
        if (!g || !window) return false;
        if (g->win) g->closeWindow();
        if (!pl->dpy) return false;
        const int w = int(std::fmin(pl->guiW, 65535)), h = int(std::fmin(pl->guiH, 65535));
        oeqgui::attachEditor(g); // first: a failure below leaves no window unrouted
        if (const char* why = g->openWindow(pl->dpy, window->x11, std::max(0, w), std::max(0, h))) {
            char msg[200];
            std::snprintf(msg, sizeof msg, "Orvel EQ: the editor cannot draw in this window (%s)",
                          why);
            hostLog(pl, CLAP_LOG_ERROR, msg);
        }
        oeqgui::keepDevice(g->surface.get());
        if (!g->panel) g->panel = oeqgui::decodePanel(); // once per editor object
        return true;
    });
}

bool g_set_transient(const clap_plugin*, const clap_window*) noexcept {
    return false; // no floating windows
}

void g_suggest_title(const clap_plugin*, const char*) noexcept {}

bool g_show(const clap_plugin* p) noexcept {
    return locked(p, false, [&](Plugin* pl) {
        oeqgui::Gui* g = pl->gui;
        if (!g) return false;
        if (g->win && g->surface) {
            XMapWindow(pl->dpy, g->win.get());
            XFlush(pl->dpy);
        }
        if (g->surface) repaint(g);
        return true;
    });
}

bool g_hide(const clap_plugin* p) noexcept {
    return locked(p, false, [&](Plugin* pl) {
        oeqgui::Gui* g = pl->gui;
        if (!g) return false;
        if (g->win) {
            XUnmapWindow(pl->dpy, g->win.get());
            XFlush(pl->dpy);
        }
        return true;
    });
}

void on_timer(const clap_plugin* p, clap_id) noexcept {
    Plugin* pl = fromClap(p);
    try {
        std::unique_lock<std::recursive_mutex> lock(pl->guiMtx, std::try_to_lock);
        if (!lock.owns_lock() || !pl->gui || pl->guiPumped) return; // busy: this tick is skipped
        oeqgui::Gui* g = pl->gui;
        // Kept alive across the host calls its edits make (destroyEditor); freed here,
        // after its trap has closed, when the host closed it meanwhile.
        struct Pumped {
            Plugin* pl;
            ~Pumped() {
                pl->guiPumped = nullptr;
                if (oeqgui::Gui* r = pl->guiRetired) {
                    pl->guiRetired = nullptr;
                    freeEditor(r);
                }
            }
        } pumped{pl};
        pl->guiPumped = g;
        cvx::Guard trap(pl->dpy);
        try {
            std::string text =
                statusFormat(pl->cpuLoad.load(), pl->ch[0].factor, pl->sampleRate, pl->idle.load());
            text += bypassNote(pl->param[pid::Bypass].load());
            // The rate and idle parts show at once; the load figure every 15th tick.
            const size_t dot = text.find(" \xC2\xB7 ");
            std::string key = dot == std::string::npos ? std::string() : text.substr(dot);
            if (++pl->statusTicks > STATUS_TICKS || key != pl->statusKey ||
                pl->statusLine.empty()) {
                pl->statusTicks = 0;
                pl->statusKey.swap(key);
                pl->statusLine.swap(text);
            }
            g->pump();
        } catch (...) {
            // The rest of this tick is skipped; the next one starts afresh.
        }
    } catch (...) {
    }
}

void editorTeardown(Plugin* pl) {
    try {
        std::lock_guard<std::recursive_mutex> lock(pl->guiMtx);
        // An open drag is not closed: the host is going away. The last editor of the
        // process closes the shared connection.
        destroyEditor(pl);
    } catch (...) {
    }
}

const clap_plugin_gui EXT_GUI = {
    g_supported,  g_preferred,     g_create,        g_destroy,     g_set_scale,
    g_get_size,   g_can_resize,    g_resize_hints,  g_adjust_size, g_set_size,
    g_set_parent, g_set_transient, g_suggest_title, g_show,        g_hide,
};

const clap_plugin_timer_support EXT_TIMER = {on_timer};
