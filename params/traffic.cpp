// Parameter traffic with the host: its value events in, the editor's queued edits and
// gestures out.
#include "params/traffic.h"

#include <clap/ext/params.h>

#include <cmath>
#include <mutex>

#include "params/instance.h"
#include "params/ptable.h"
#include "params/rescan.h"

void apply_events(Plugin* pl, const clap_input_events* in) {
    if (!in) return;
    const int rangeBefore = rangePosition(pl->param[pid::Range].load());
    const uint32_t n = in->size(in);
    for (uint32_t i = 0; i < n; ++i) {
        const clap_event_header* h = in->get(in, i);
        if (!h || h->space_id != CLAP_CORE_EVENT_SPACE_ID || h->type != CLAP_EVENT_PARAM_VALUE)
            continue;
        auto ev = reinterpret_cast<const clap_event_param_value*>(h);
        if (ev->param_id >= uint32_t(NUM_PARAMS)) continue;
        // One corrupt automation point must not jump a parameter to an end (+24 dB on
        // the output level): a value that is not a finite number is ignored.
        if (!std::isfinite(ev->value)) continue;
        pl->param[ev->param_id].store(clampParam(int(ev->param_id), ev->value));
        pl->dirty.store(true);
    }
    // The gain texts follow the range position; this may be the audio thread.
    if (rangePosition(pl->param[pid::Range].load()) != rangeBefore) noteRangeChange(pl);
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

void par_flush(const clap_plugin* p, const clap_input_events* in,
               const clap_output_events* out) noexcept {
    Plugin* pl = fromClap(p);
    try {
        apply_events(pl, in);
        emit_gui(pl, out);
    } catch (...) {
        // Nothing may cross the ABI; the lock is a scope object and was released.
    }
}
