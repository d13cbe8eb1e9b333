// Event traffic between the two sides:
// - ParamEvents: a CLAP input event list of parameter values built from a VST3 block's
//   parameter changes (every point becomes an event at its sample offset, sorted by
//   time), or from single values set outside processing;
// - OutQueue: the plugin's output events (edits and gestures) carried from the thread
//   that produced them to the main thread, where the host's component handler hears of
//   them.
// Both hold fixed storage reserved at construction: nothing allocates or locks while
// the audio thread uses them.
#pragma once

#include <clap/events.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "clapx/spscqueue.h"
#include "vst3/paramtable.h"
#include "vst3/sdk.h"

namespace oeqvst {

class ParamEvents {
public:
    // Most events one list carries. Past it, every parameter queue still delivers its
    // last point, so the value a block ends on is never lost.
    static constexpr uint32_t CAPACITY = 2048;

    ParamEvents();
    ParamEvents(const ParamEvents&) = delete;
    ParamEvents& operator=(const ParamEvents&) = delete;

    void clear() { count_ = 0; }
    // Adds one parameter value event (plain value) at `time`; false when full.
    bool push(const ParamRange& r, double plain, uint32_t time);
    // Replaces the list with the block's changes (null: none). Points of unknown
    // parameters and values that are not finite numbers are skipped; offsets are clamped to
    // 0..frames-1; each queue's last normalised value that went in is also stored in
    // `lastValue`[index of its parameter] when `lastValue` is given. Then sorts by time, keeping
    // the order of equal times.
    void fill(Steinberg::Vst::IParameterChanges* changes, const ParamTable& table, uint32_t frames,
              std::atomic<double>* lastValue);
    uint32_t size() const { return count_; }
    const clap_input_events* list() const { return &list_; }

private:
    static uint32_t listSize(const clap_input_events* list);
    static const clap_event_header* listGet(const clap_input_events* list, uint32_t index);
    std::unique_ptr<clap_event_param_value[]> events_;
    std::unique_ptr<uint32_t[]> order_; // events_ indices in time order
    uint32_t count_ = 0;
    clap_input_events list_;
};

// One edit or gesture of the plugin, as the component handler is told of it.
struct OutEvent {
    enum Kind : uint32_t { Value, Begin, End };
    Kind kind;
    clap_id id;
    double value; // plain value, for Value
};

// Single producer (whichever thread runs the plugin's process or flush; the host never
// runs two at once), single consumer (the main thread).
class OutQueue {
public:
    static constexpr uint32_t CAPACITY = 1024; // a power of two

    OutQueue();
    OutQueue(const OutQueue&) = delete;
    OutQueue& operator=(const OutQueue&) = delete;

    // The list handed to the plugin: parameter values and gestures go into the queue
    // (false when it is full), every other event is accepted and dropped.
    const clap_output_events* list() const { return &list_; }
    bool push(const OutEvent& e) { return ring_.push(e); }
    // Takes the oldest event; false when empty.
    bool pop(OutEvent* e) { return ring_.pop(e); }
    bool empty() const { return ring_.empty(); }
    // [consumer] Whether the list refused an event since the last call: the plugin
    // then holds the rest, to be flushed again once the queue has room.
    bool takeRefused() { return refused_.load() && refused_.exchange(false); }

private:
    static bool tryPush(const clap_output_events* list, const clap_event_header* event);
    SpscQueue<OutEvent> ring_{CAPACITY};
    std::atomic<bool> refused_{false};
    clap_output_events list_;
};

} // namespace oeqvst
