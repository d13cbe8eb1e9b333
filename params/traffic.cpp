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
        // The header's size is all the host vouches for: a record shorter than a value
        // event's is skipped rather than read past its end.
        if (h->size < sizeof(clap_event_param_value)) continue;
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

namespace {
// Hands one editor record to the host as a CLAP event: the host's answer (a bounded
// list refuses once it is full).
bool send(const clap_output_events* out, const Plugin::GuiEv& e) {
    if (e.kind == Plugin::GuiEv::Kind::Value) {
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
        return out->try_push(out, &ev.header);
    }
    clap_event_param_gesture ev{};
    ev.header.size = sizeof ev;
    ev.header.time = 0;
    ev.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    ev.header.type = e.kind == Plugin::GuiEv::Kind::Begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                          : CLAP_EVENT_PARAM_GESTURE_END;
    ev.header.flags = 0;
    ev.param_id = clap_id(e.id);
    return out->try_push(out, &ev.header);
}

// Sends the ring's records from the oldest on; each leaves the ring only once the host
// took it. False when the host refused one: it and everything after it stay queued.
bool sendRing(Plugin* pl, const clap_output_events* out) {
    Plugin::GuiEv e;
    while (pl->guiEvents.peek(&e)) {
        if (!send(out, e)) return false;
        pl->guiEvents.consume();
    }
    return true;
}
} // namespace

void emit_gui(Plugin* pl, const clap_output_events* out) {
    if (!out) {
        // No list to send to: the records are dropped (the values stay in effect).
        Plugin::GuiEv e;
        while (pl->guiEvents.pop(&e)) {
        }
        if (!pl->backlogged.load()) return;
        std::unique_lock<std::mutex> lock(pl->evMtx, std::try_to_lock);
        if (!lock.owns_lock()) return;
        while (pl->guiEvents.pop(&e)) {
        }
        pl->guiBacklog.clear();
        pl->backlogged.store(false);
        return;
    }
    // A host list that takes a limited number of events stops the drain at the first
    // one it refuses; that record and all after it wait, in order, for the next block
    // or flush, so no gesture is left open in the host.
    if (!sendRing(pl, out) || !pl->backlogged.load()) return;
    // The ring overflowed: the rest waits in the backlog. The editor holds evMtx only
    // while it queues; if it does now, these records go out with the next call.
    std::unique_lock<std::mutex> lock(pl->evMtx, std::try_to_lock);
    if (!lock.owns_lock()) return;
    // Records the editor moved from the backlog into the ring before the lock was
    // taken come first; under the lock nothing more enters either.
    if (!sendRing(pl, out)) return;
    EventQueue<Plugin::GuiEv>& q = pl->guiBacklog;
    for (; !q.empty(); q.pop_front())
        if (!send(out, q.front())) return;
    pl->backlogged.store(false);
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
