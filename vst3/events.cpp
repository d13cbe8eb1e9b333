#include "vst3/events.h"

#include <algorithm>
#include <cmath>

namespace oeqvst {

ParamEvents::ParamEvents()
    : events_(new clap_event_param_value[CAPACITY]), order_(new uint32_t[CAPACITY]) {
    list_.ctx = this;
    list_.size = listSize;
    list_.get = listGet;
}

bool ParamEvents::push(const ParamRange& r, double plain, uint32_t time) {
    if (count_ >= CAPACITY) return false;
    clap_event_param_value& e = events_[count_];
    e.header.size = sizeof(clap_event_param_value);
    e.header.time = time;
    e.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
    e.header.type = CLAP_EVENT_PARAM_VALUE;
    e.header.flags = 0;
    e.param_id = r.id;
    e.cookie = r.cookie;
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = plain;
    order_[count_] = count_;
    ++count_;
    return true;
}

void ParamEvents::fill(Steinberg::Vst::IParameterChanges* changes, const ParamTable& table,
                       uint32_t frames, std::atomic<double>* lastValue) {
    count_ = 0;
    if (!changes) return;
    const int32 queues = changes->getParameterCount();
    if (queues <= 0) return;
    // Points each queue may use while the list has room for all of them; the last
    // point of a queue always gets in (a slot is kept for it).
    const uint32_t share = std::max<uint32_t>(1, CAPACITY / uint32_t(queues));
    const uint32_t last = frames > 0 ? frames - 1 : 0;
    for (int32 q = 0; q < queues; ++q) {
        Steinberg::Vst::IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue) continue;
        const int32_t index = table.indexOf(queue->getParameterId());
        const ParamRange* r = table.at(index);
        if (!r) continue;
        const int32 points = queue->getPointCount();
        double applied = -1; // the last normalised value that went in; none yet
        for (int32 i = 0; i < points; ++i) {
            if (i + 1 < points && uint32_t(i + 1) >= share) continue; // over its share
            int32 offset = 0;
            Steinberg::Vst::ParamValue v = 0;
            // A point that is not a finite number moves nothing (toPlain would take it
            // to the low end of the range), as a CLAP host's event would not.
            if (queue->getPoint(i, offset, v) != kResultOk || !std::isfinite(v)) continue;
            const uint32_t t = offset < 0 ? 0 : std::min(uint32_t(offset), last);
            if (push(*r, ParamTable::toPlain(*r, v), t)) applied = std::min(std::max(v, 0.0), 1.0);
        }
        if (lastValue && applied >= 0) lastValue[index].store(applied);
    }
    // By time, then by arrival (std::sort allocates nothing, unlike std::stable_sort).
    std::sort(order_.get(), order_.get() + count_, [this](uint32_t a, uint32_t b) {
        const uint32_t ta = events_[a].header.time, tb = events_[b].header.time;
        return ta < tb || (ta == tb && a < b);
    });
}

uint32_t ParamEvents::listSize(const clap_input_events* list) {
    return static_cast<const ParamEvents*>(list->ctx)->count_;
}

const clap_event_header* ParamEvents::listGet(const clap_input_events* list, uint32_t index) {
    auto* self = static_cast<const ParamEvents*>(list->ctx);
    if (index >= self->count_) return nullptr;
    return &self->events_[self->order_[index]].header;
}

OutQueue::OutQueue() {
    list_.ctx = this;
    list_.try_push = tryPush;
}

bool OutQueue::tryPush(const clap_output_events* list, const clap_event_header* ev) {
    auto* self = static_cast<OutQueue*>(list->ctx);
    if (!ev || ev->space_id != CLAP_CORE_EVENT_SPACE_ID) return true;
    OutEvent e;
    if (ev->type == CLAP_EVENT_PARAM_VALUE && ev->size >= sizeof(clap_event_param_value)) {
        auto* v = reinterpret_cast<const clap_event_param_value*>(ev);
        e = {OutEvent::Value, v->param_id, v->value};
    } else if ((ev->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ||
                ev->type == CLAP_EVENT_PARAM_GESTURE_END) &&
               ev->size >= sizeof(clap_event_param_gesture)) {
        auto* g = reinterpret_cast<const clap_event_param_gesture*>(ev);
        e = {ev->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? OutEvent::Begin : OutEvent::End,
             g->param_id, 0};
    } else {
        return true;
    }
    if (self->push(e)) return true;
    self->refused_.store(true);
    return false;
}

} // namespace oeqvst
