// The editor's hooks: reading values, edits and gestures queued for the host, the status
// line and the response curves.
#include "params/hooks.h"

#include <clap/ext/params.h>

#include <cmath>
#include <mutex>

#include "dsp/curves.h"
#include "params/instance.h"
#include "params/ptable.h"

namespace {
// Asks the host to call flush (or to process) soon, when it offers "clap.params".
void requestFlush(Plugin* pl) {
    auto hp = hostParams(pl);
    if (hp && hp->request_flush) hp->request_flush(pl->host);
}
} // namespace

double getParam(const Plugin* pl, int id) {
    return pl->param[id].load();
}

void setParam(Plugin* pl, int id, double value) {
    if (id < 0 || id >= NUM_PARAMS) return;
    double v = std::fmin(value, PD[id].max);
    v = std::fmax(v, PD[id].min);
    if (std::isnan(value)) v = PD[id].max;
    if (v == pl->param[id].load()) return;
    pl->param[id].store(v);
    pl->dirty.store(true);
    {
        std::lock_guard<std::mutex> lock(pl->evMtx);
        if (pl->gestureId == id) {
            pl->guiEvents.push_back({id, v, 0});
        } else {
            pl->guiEvents.push_back({id, 0.0, 1});
            pl->guiEvents.push_back({id, v, 0});
            pl->guiEvents.push_back({id, 0.0, 2});
        }
    }
    requestFlush(pl);
}

void gesture(Plugin* pl, int id, bool begin) {
    if (id < 0 || id >= NUM_PARAMS) return;
    {
        std::lock_guard<std::mutex> lock(pl->evMtx);
        if (begin) {
            if (pl->gestureId >= 0) pl->guiEvents.push_back({pl->gestureId, 0.0, 2});
            pl->gestureId = id;
            pl->guiEvents.push_back({id, 0.0, 1});
        } else {
            if (pl->gestureId != id) return;
            pl->gestureId = -1;
            pl->guiEvents.push_back({id, 0.0, 2});
        }
    }
    requestFlush(pl);
}

std::string statusText(const Plugin* pl) {
    return pl->statusLine;
}

void curves(const Plugin* pl, std::vector<double>& cur, std::vector<double>& flat) {
    // The response of the current values (not the audio thread's gliding state), so
    // the graph follows an edit at once.
    oeq::curves(pl->target(), cur, flat);
}
