// The editor's hooks: reading values, edits and gestures queued for the host, the status
// line and the response curves.
#include "params/hooks.h"

#include <clap/ext/params.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <mutex>
#include <vector>

#include "dsp/curves.h"
#include "params/instance.h"
#include "params/ptable.h"
#include "params/rescan.h"

namespace {
// Asks the host to call flush (or to process) soon, when it offers "clap.params".
void requestFlush(Plugin* pl) {
    auto hp = hostParams(pl);
    if (hp && hp->request_flush) hp->request_flush(pl->host);
}
} // namespace

// The editor's backlog: at most GUI_QUEUE_MAX records, behind the ring. It grows by
// doubling; at the bound it coalesces instead, so an inactive instance whose host never
// flushes keeps a bounded queue.
constexpr size_t GUI_QUEUE_MAX = 32768; // 768 KiB; minutes of dragging without a flush

namespace {
using GuiEv = Plugin::GuiEv;
using Kind = GuiEv::Kind;

// Makes room in a full backlog without leaving any gesture open or unbalanced:
// 1. a value record followed by a later value of the same parameter within the same
//    gesture (no gesture record of that parameter between them) goes;
// 2. if that is not enough, every complete gesture (begin, values, end) of a parameter
//    but its last goes, with its values: the host still hears the final value of each
//    parameter inside a complete gesture.
// What remains is a few records per parameter, far below the bound.
void compact(EventQueue<GuiEv>& q) {
    // Runs under evMtx: the marks live on the stack.
    const size_t n = q.size();
    std::bitset<GUI_QUEUE_MAX> drop;
    int lastValue[NUM_PARAMS];
    for (int& i : lastValue) i = -1;
    for (size_t i = 0; i < n; ++i) {
        const GuiEv& e = q.at(i);
        const bool value = e.kind == Kind::Value;
        if (value && lastValue[e.id] >= 0) drop[size_t(lastValue[e.id])] = true;
        lastValue[e.id] = value ? int(i) : -1;
    }
    if (drop.none()) {
        // Gestures of one parameter follow each other; all are complete but possibly
        // the last, so the first `complete` begins of a parameter start complete ones.
        int complete[NUM_PARAMS] = {}, began[NUM_PARAMS] = {};
        bool open[NUM_PARAMS] = {}, inside[NUM_PARAMS] = {}, superseded[NUM_PARAMS] = {};
        for (size_t i = 0; i < n; ++i) {
            const GuiEv& e = q.at(i);
            if (e.kind == Kind::Begin) open[e.id] = true;
            if (e.kind == Kind::End && open[e.id]) open[e.id] = false, ++complete[e.id];
        }
        for (size_t i = 0; i < n; ++i) {
            const GuiEv& e = q.at(i);
            if (e.kind == Kind::Begin) {
                superseded[e.id] = ++began[e.id] < complete[e.id];
                inside[e.id] = true;
            }
            if (inside[e.id] && superseded[e.id]) drop[i] = true;
            if (e.kind == Kind::End) inside[e.id] = superseded[e.id] = false;
        }
    }
    q.keepIf([&drop](size_t i) { return !drop[i]; });
}

// Appends e to the backlog (under evMtx): grows it while below the bound, coalesces at
// the bound.
void backlog(EventQueue<GuiEv>& q, const GuiEv& e) {
    if (q.full() && q.capacity() < GUI_QUEUE_MAX) {
        std::vector<GuiEv> bigger(std::min(2 * q.capacity(), GUI_QUEUE_MAX));
        q.adopt(bigger);
    }
    if (q.full() && e.kind == Kind::Value && q.back().kind == Kind::Value && q.back().id == e.id) {
        q.back().value = e.value; // successive values of one parameter: the last counts
        return;
    }
    if (q.full()) compact(q);
    q.push_back(e);
}

// Queues e behind every record queued before it (under evMtx). The backlog moves into
// the ring as far as the ring has room; e goes into the ring when nothing waits before
// it, else into the backlog.
void enqueue(Plugin* pl, const GuiEv& e) {
    EventQueue<GuiEv>& q = pl->guiBacklog;
    while (!q.empty() && pl->guiEvents.push(q.front())) q.pop_front();
    if (q.empty() && pl->guiEvents.push(e)) {
        pl->backlogged.store(false);
        return;
    }
    backlog(q, e);
    pl->backlogged.store(true);
}
} // namespace

double getParam(const Plugin* pl, int id) {
    return pl->param[id].load();
}

void setParam(Plugin* pl, int id, double value) {
    // The faceplate's parameters only: ids 0 to 15 and its stereo panel's Channels.
    if (id < 0 || (id > pid::Output && id != pid::Channels)) return;
    double v = std::fmin(value, PD[id].max);
    v = std::fmax(v, PD[id].min);
    if (std::isnan(value)) v = PD[id].max;
    const double old = pl->param[id].load();
    if (v == old) return;
    pl->param[id].store(v);
    pl->dirty.store(true);
    {
        std::lock_guard<std::mutex> lock(pl->evMtx);
        if (pl->gestureId == id) {
            enqueue(pl, {id, v, Kind::Value});
        } else {
            enqueue(pl, {id, 0.0, Kind::Begin});
            enqueue(pl, {id, v, Kind::Value});
            enqueue(pl, {id, 0.0, Kind::End});
        }
    }
    requestFlush(pl);
    // The editor runs on the main thread: the host hears of new gain texts at once.
    if (id == pid::Range && rangePosition(v) != rangePosition(old)) rescanParams(pl, RANGE_RESCAN);
}

void gesture(Plugin* pl, int id, bool begin) {
    if (id < 0 || id > pid::Output) return; // the faceplate's parameters only
    {
        std::lock_guard<std::mutex> lock(pl->evMtx);
        if (begin) {
            if (pl->gestureId >= 0) enqueue(pl, {pl->gestureId, 0.0, Kind::End});
            pl->gestureId = id;
            enqueue(pl, {id, 0.0, Kind::Begin});
        } else {
            if (pl->gestureId != id) return;
            pl->gestureId = -1;
            enqueue(pl, {id, 0.0, Kind::End});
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
    // The graph shows the faceplate's setting: a host bypass goes around it.
    oeq::Setting s = pl->target();
    s.on = eqOn(pl->param[pid::EqOn].load());
    oeq::curves(s, cur, flat);
}
