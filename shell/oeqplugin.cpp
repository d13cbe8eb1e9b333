#include "shell/oeqplugin.h"

#include <cmath>
#include <cstring>
#include <new>

#include "params/paramext.h"
#include "params/rescan.h"
#include "params/state.h"
#include "shell/analyser_tap.h"
#include "shell/gui_ext.h"
#include "shell/oeq_entry.h"
#include "shell/ports.h"
#include "shell/process.h"

Plugin* newPlugin(const clap_host* host) {
    try {
        Plugin* pl = new Plugin();
        pl->host = host;
        clap_plugin& c = pl->clapPlugin;
        c.desc = &DESC;
        c.plugin_data = pl;
        c.init = pl_init;
        c.destroy = pl_destroy;
        c.activate = pl_activate;
        c.deactivate = pl_deactivate;
        c.start_processing = pl_start;
        c.stop_processing = pl_stop;
        c.reset = pl_reset;
        c.process = pl_process;
        c.get_extension = pl_ext;
        c.on_main_thread = pl_main;
        return pl;
    } catch (...) {
        return nullptr;
    }
}

bool pl_init(const clap_plugin*) noexcept {
    return true;
}

void pl_destroy(const clap_plugin* p) noexcept {
    Plugin* pl = fromClap(p);
    unregisterTimer(pl);
    editorTeardown(pl);
    delete pl;
}

// The block sizes are not needed: the work buffers are of a fixed size (longer blocks
// are processed in slices), so any max_frames a host announces costs nothing.
bool pl_activate(const clap_plugin* p, double sampleRate, uint32_t, uint32_t) noexcept {
    Plugin* pl = fromClap(p);
    // Rates no host runs at are refused, nothing changed: at a few tens of hertz the
    // filter designs break down (all-NaN output with the gains up at 1 to 40 Hz, peaks
    // of 1e14 at 50 Hz), and a rate that is not a finite number would make every
    // block non-finite. NaN fails both comparisons.
    if (!(sampleRate >= MIN_RATE && sampleRate <= MAX_RATE)) return false;
    try {
        pl->sampleRate = sampleRate;
        pl->ch[0].prepare(sampleRate);
        pl->ch[1].prepare(sampleRate);
        pl->router.prepare(sampleRate);
        tapPrepare(pl); // the analyser's tap, sized for the new rate
    } catch (...) {
        return false;
    }
    pl->resetPending.store(true);
    pl->active.store(true);
    return true;
}

void pl_deactivate(const clap_plugin* p) noexcept {
    fromClap(p)->active.store(false);
}

bool pl_start(const clap_plugin* p) noexcept {
    fromClap(p)->resetPending.store(true);
    return true;
}

void pl_stop(const clap_plugin*) noexcept {}

void pl_reset(const clap_plugin* p) noexcept {
    fromClap(p)->resetPending.store(true);
}

void pl_main(const clap_plugin* p) noexcept {
    runPendingRescan(fromClap(p));
}

const void* pl_ext(const clap_plugin*, const char* id) noexcept {
    if (!id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &EXT_GUI;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &EXT_TIMER;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &EXT_LATENCY;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &EXT_PARAMS;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &EXT_PORTS;
    if (std::strcmp(id, OEQ_EXT_CAP) == 0) return &EXT_CAP;
    if (std::strcmp(id, OEQ_EXT_CAP_DRAFT) == 0) return &EXT_CAP;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &EXT_STATE;
    return nullptr;
}

uint32_t g_latency(const clap_plugin* p) noexcept {
    return uint32_t(fromClap(p)->ch[0].latency());
}

const clap_plugin_latency EXT_LATENCY = {g_latency};
