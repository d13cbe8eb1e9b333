// Parameter traffic: host events in, editor edits out, values to the control setting.
#include <clap/ext/params.h>

#include <cmath>
#include <mutex>

#include "params/hooks.h"
#include "params/paramext.h"
#include "params/ptable.h"
#include "shell/oeqplugin.h"

void apply_events(Plugin* pl, const clap_input_events* in) {
    if (!in) return;
    const uint32_t n = in->size(in);
    for (uint32_t i = 0; i < n; ++i) {
        const clap_event_header* h = in->get(in, i);
        if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE)
            continue;
        auto ev = reinterpret_cast<const clap_event_param_value*>(h);
        if (ev->param_id >= uint32_t(NUM_PARAMS)) continue;
        pl->param[ev->param_id].store(clampParam(int(ev->param_id), ev->value));
        pl->dirty.store(true);
    }
}

void emit_gui(Plugin* pl, const clap_output_events* out) {
    std::lock_guard<std::mutex> lock(pl->evMtx);
    if (!out) {
        pl->guiEvents.clear();
        return;
    }
    while (!pl->guiEvents.empty()) {
        const Plugin::GuiEv e = pl->guiEvents.front();
        pl->guiEvents.pop_front();
        if (e.op == 0) {
            clap_event_param_value ev{};
            ev.header.size = sizeof ev;
            ev.header.time = 0;
            ev.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            ev.header.type = CLAP_EVENT_PARAM_VALUE;
            ev.header.flags = 0;
            ev.param_id = clap_id(e.id);
            ev.cookie = nullptr;
            ev.note_id = -1;
            ev.port_index = -1;
            ev.channel = -1;
            ev.key = -1;
            ev.value = e.value;
            out->try_push(out, &ev.header); // a refused event is lost
        } else {
            clap_event_param_gesture ev{};
            ev.header.size = sizeof ev;
            ev.header.time = 0;
            ev.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            ev.header.type =
                e.op == 1 ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END;
            ev.header.flags = 0;
            ev.param_id = clap_id(e.id);
            out->try_push(out, &ev.header);
        }
    }
}

void par_flush(const clap_plugin* p, const clap_input_events* in, const clap_output_events* out) {
    Plugin* pl = fromClap(p);
    try {
        apply_events(pl, in);
        emit_gui(pl, out);
    } catch (...) {
        // Nothing may cross the ABI; the lock is a scope object and was released.
    }
}

oeq::Setting Plugin::target() const {
    auto v = [this](int i) { return param[i].load(); };
    oeq::Setting s;
    s.gain[0] = v(pid::LowGain) / 5;
    s.gain[1] = v(pid::Mid1Gain) / 5;
    s.gain[2] = v(pid::Mid2Gain) / 5;
    s.gain[3] = v(pid::Mid3Gain) / 5;
    s.gain[4] = v(pid::HighGain) / 5;
    s.q[0] = v(pid::Mid1Q) / 10;
    s.q[1] = v(pid::Mid2Q) / 10;
    s.q[2] = v(pid::Mid3Q) / 10;
    s.freq[0] = v(pid::Mid1Freq) / 10;
    s.freq[1] = v(pid::Mid2Freq) / 10;
    s.freq[2] = v(pid::Mid3Freq) / 10;
    s.low = switchPosition(pid::LowFreq, v(pid::LowFreq));
    s.high = switchPosition(pid::HighFreq, v(pid::HighFreq));
    s.range = rangePosition(v(pid::Range));
    s.on = eqOn(v(pid::EqOn));
    return s;
}

namespace {
// Asks the host to call flush (or to process) soon, when it offers "clap.params".
// Looked up at each use: the host may answer differently over time.
void requestFlush(Plugin* pl) {
    if (!pl->host || !pl->host->get_extension) return;
    auto hp =
        static_cast<const clap_host_params*>(pl->host->get_extension(pl->host, CLAP_EXT_PARAMS));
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
