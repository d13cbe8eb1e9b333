#include "shell/oeqplugin.h"

#include <clap/ext/timer-support.h>

#include <cstring>
#include <new>

#include "params/paramext.h"
#include "params/state.h"
#include "shell/entry.h"
#include "shell/extensions.h"
#include "shell/gui_ext.h"

Plugin::Plugin() {
    for (int i = 0; i < NUM_PARAMS; ++i) param[i].store(PD[i].def);
    clapPlugin.desc = &DESC;
    clapPlugin.plugin_data = this;
    clapPlugin.init = pl_init;
    clapPlugin.destroy = pl_destroy;
    clapPlugin.activate = pl_activate;
    clapPlugin.deactivate = pl_deactivate;
    clapPlugin.start_processing = pl_start;
    clapPlugin.stop_processing = pl_stop;
    clapPlugin.reset = pl_reset;
    clapPlugin.process = pl_process;
    clapPlugin.get_extension = pl_ext;
    clapPlugin.on_main_thread = pl_main;
}

Plugin* newPlugin(const clap_host* host) {
    try {
        Plugin* pl = new Plugin();
        pl->host = host;
        return pl;
    } catch (...) {
        return nullptr;
    }
}

bool pl_init(const clap_plugin*) {
    return true;
}

void pl_destroy(const clap_plugin* p) {
    Plugin* pl = fromClap(p);
    if (pl->timerId != CLAP_INVALID_ID && pl->host && pl->host->get_extension) {
        auto timer = static_cast<const clap_host_timer_support*>(
            pl->host->get_extension(pl->host, CLAP_EXT_TIMER_SUPPORT));
        if (timer && timer->unregister_timer) {
            timer->unregister_timer(pl->host, pl->timerId);
            pl->timerId = CLAP_INVALID_ID;
        }
    }
    editorTeardown(pl);
    delete pl;
}

bool pl_activate(const clap_plugin* p, double sampleRate, uint32_t, uint32_t maxFrames) {
    Plugin* pl = fromClap(p);
    try {
        pl->sampleRate = sampleRate;
        pl->ch[0].prepare(sampleRate);
        pl->ch[1].prepare(sampleRate);
        size_t n = size_t(maxFrames) + 16;
        pl->bufL.assign(n, 0.f);
        pl->bufR.assign(n, 0.f);
    } catch (...) {
        return false;
    }
    pl->resetPending.store(true);
    pl->active.store(true);
    return true;
}

void pl_deactivate(const clap_plugin* p) {
    fromClap(p)->active.store(false);
}

bool pl_start(const clap_plugin* p) {
    fromClap(p)->resetPending.store(true);
    return true;
}

void pl_stop(const clap_plugin*) {}

void pl_reset(const clap_plugin* p) {
    fromClap(p)->resetPending.store(true);
}

void pl_main(const clap_plugin*) {}

const void* pl_ext(const clap_plugin*, const char* id) {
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

uint32_t g_latency(const clap_plugin* p) {
    return uint32_t(fromClap(p)->ch[0].latency());
}

const clap_plugin_latency EXT_LATENCY = {g_latency};
