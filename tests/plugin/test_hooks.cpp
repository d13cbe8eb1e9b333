// The editor's hooks and the queue that carries its edits to the host as CLAP
// events, driven directly (the editor itself installs function objects calling them).
#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "fixture.h"
#include "params/hooks.h"
#include "params/instance.h"

using namespace oeqtest;

namespace {
struct Sent {
    uint16_t type;
    clap_id id;
    double value; // value events only
    bool operator==(const Sent& o) const {
        return type == o.type && id == o.id && value == o.value;
    }
};
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << "{type " << s.type << ", id " << s.id << ", value " << s.value << "}";
}
constexpr uint16_t BEGIN = CLAP_EVENT_PARAM_GESTURE_BEGIN, END = CLAP_EVENT_PARAM_GESTURE_END,
                   VALUE = CLAP_EVENT_PARAM_VALUE;

// The events of a recorded output list, each checked for the fields a host reads.
std::vector<Sent> sent(const oeqhost::OutputEvents& out) {
    std::vector<Sent> r;
    for (uint32_t i = 0; i < out.size(); ++i) {
        const clap_event_header* h = out.at(i);
        EXPECT_EQ(h->time, 0u);
        EXPECT_EQ(h->space_id, CLAP_CORE_EVENT_SPACE_ID);
        EXPECT_EQ(h->flags, 0u);
        if (h->type == VALUE) {
            auto v = reinterpret_cast<const clap_event_param_value*>(h);
            EXPECT_EQ(h->size, 56u);
            EXPECT_EQ(v->cookie, nullptr);
            EXPECT_EQ(v->note_id, -1);
            EXPECT_EQ(v->port_index, -1);
            EXPECT_EQ(v->channel, -1);
            EXPECT_EQ(v->key, -1);
            r.push_back({h->type, v->param_id, v->value});
        } else {
            auto g = reinterpret_cast<const clap_event_param_gesture*>(h);
            EXPECT_EQ(h->size, 20u);
            r.push_back({h->type, g->param_id, 0});
        }
    }
    return r;
}

struct Hooks : ::testing::Test {
    void SetUp() override {
        in = makeInstance();
        pl = fromClap(in->plugin());
        ASSERT_TRUE(in->activate(48000, 1, 64));
        ASSERT_TRUE(in->start());
    }
    // One block; answers what reached the host.
    std::vector<Sent> block() {
        p.outEvents.clear();
        in->process(p);
        return sent(p.outEvents);
    }
    std::unique_ptr<oeqhost::Instance> in;
    Plugin* pl = nullptr;
    oeqhost::Process p{{{2}}, {{2}}, 64};
};
} // namespace

TEST_F(Hooks, ClickEditIsACompleteGesture) {
    setParam(pl, 5, 2.5);
    EXPECT_EQ(getParam(pl, 5), 2.5);
    EXPECT_EQ(value(*in, 5), 2.5) << "in effect before the host hears of it";
    EXPECT_EQ(in->flushRequests, 1u);
    EXPECT_EQ(block(), (std::vector<Sent>{{BEGIN, 5, 0}, {VALUE, 5, 2.5}, {END, 5, 0}}));
    EXPECT_TRUE(block().empty()) << "sent once";
}

TEST_F(Hooks, EditToTheCurrentValueSendsNothing) {
    setParam(pl, 3, 5);
    setParam(pl, 0, -7); // clamps to -5 ...
    in->flushRequests = 0;
    block();
    setParam(pl, 0, -5); // ... which it already is
    setParam(pl, 0, -9);
    EXPECT_EQ(in->flushRequests, 0u);
    EXPECT_TRUE(block().empty());
}

TEST_F(Hooks, EditsAreClamped) {
    setParam(pl, 15, 99);
    setParam(pl, 3, std::numeric_limits<double>::quiet_NaN());
    setParam(pl, 4, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(block(), (std::vector<Sent>{{BEGIN, 15, 0},
                                          {VALUE, 15, 24},
                                          {END, 15, 0},
                                          {BEGIN, 3, 0},
                                          {VALUE, 3, 10},
                                          {END, 3, 0},
                                          {BEGIN, 4, 0},
                                          {VALUE, 4, 0},
                                          {END, 4, 0}}));
}

TEST_F(Hooks, DragSendsValuesBetweenOneBeginAndEnd) {
    gesture(pl, 5, true);
    setParam(pl, 5, 1);
    EXPECT_EQ(block(), (std::vector<Sent>{{BEGIN, 5, 0}, {VALUE, 5, 1}}));
    setParam(pl, 5, 1.5);
    setParam(pl, 5, 2);
    gesture(pl, 5, false);
    EXPECT_EQ(block(), (std::vector<Sent>{{VALUE, 5, 1.5}, {VALUE, 5, 2}, {END, 5, 0}}));
    EXPECT_EQ(in->flushRequests, 5u);
    // An edit of another parameter during a drag is a gesture of its own.
    gesture(pl, 5, true);
    setParam(pl, 6, 1);
    gesture(pl, 5, false);
    EXPECT_EQ(block(), (std::vector<Sent>{
                           {BEGIN, 5, 0}, {BEGIN, 6, 0}, {VALUE, 6, 1}, {END, 6, 0}, {END, 5, 0}}));
}

TEST_F(Hooks, GestureRules) {
    gesture(pl, 2, true);
    gesture(pl, 8, true); // closes 2 first
    gesture(pl, 8, true); // the same id again: closed and reopened
    EXPECT_EQ(block(), (std::vector<Sent>{
                           {BEGIN, 2, 0}, {END, 2, 0}, {BEGIN, 8, 0}, {END, 8, 0}, {BEGIN, 8, 0}}));
    in->flushRequests = 0;
    gesture(pl, 2, false); // not open: nothing, no flush request
    gesture(pl, 16, true); // no such parameter
    gesture(pl, -1, false);
    EXPECT_EQ(in->flushRequests, 0u);
    EXPECT_TRUE(block().empty());
    gesture(pl, 8, false);
    EXPECT_EQ(block(), (std::vector<Sent>{{END, 8, 0}}));
    EXPECT_EQ(in->flushRequests, 1u);
}

TEST_F(Hooks, HostFlushDeliversTheQueue) {
    setParam(pl, 1, 2);
    oeqhost::OutputEvents out;
    params(*in)->flush(in->plugin(), nullptr, out.list());
    EXPECT_EQ(sent(out), (std::vector<Sent>{{BEGIN, 1, 0}, {VALUE, 1, 2}, {END, 1, 0}}));
    // Without an output list the queue is dropped; the value stays in effect.
    setParam(pl, 1, 3);
    params(*in)->flush(in->plugin(), nullptr, nullptr);
    EXPECT_TRUE(block().empty());
    EXPECT_EQ(value(*in, 1), 3);
}

// A host list that refuses an event keeps nothing from the plugin that followed it:
// the refused record and all after it wait, in order, for the next block.
TEST_F(Hooks, RefusedEventsWaitForTheNextBlock) {
    setParam(pl, 7, 1);
    p.outEvents.refuse = true;
    in->process(p);
    EXPECT_EQ(p.outEvents.attempts, 1u) << "the drain stops at the first refusal";
    p.outEvents.refuse = false;
    EXPECT_EQ(block(), (std::vector<Sent>{{BEGIN, 7, 0}, {VALUE, 7, 1}, {END, 7, 0}}));
    EXPECT_TRUE(block().empty());
}

// A 1500-value drag against host lists that take a few events per call, through blocks
// and through flushes while inactive: the host hears the whole gesture, in order, once,
// from the ring and from the backlog behind it alike.
TEST_F(Hooks, BoundedHostListsLoseNoGesture) {
    for (bool active : {true, false}) {
        if (!active) in->deactivate();
        // One call of the host with a list of `capacity` events: what reached it.
        auto call = [&](uint32_t capacity) {
            if (active) {
                p.outEvents.capacity = capacity;
                return block();
            }
            oeqhost::OutputEvents out;
            out.capacity = capacity;
            params(*in)->flush(in->plugin(), nullptr, out.list());
            return sent(out);
        };
        const double sign = active ? -1 : 1;
        gesture(pl, 15, true);
        for (int i = 1; i <= 1500; ++i) setParam(pl, 15, sign * i * 0.01);
        gesture(pl, 15, false);
        std::vector<Sent> all;
        for (uint32_t n = 0; n < 1000 && all.size() < 1502; ++n) {
            std::vector<Sent> s = call(7 + n % 5); // lists of 7 to 11 events
            EXPECT_LE(s.size(), 7 + n % 5);
            all.insert(all.end(), s.begin(), s.end());
        }
        ASSERT_EQ(all.size(), 1502u) << active;
        EXPECT_EQ(all.front(), (Sent{BEGIN, 15, 0}));
        for (int i = 1; i <= 1500; ++i)
            ASSERT_EQ(all[size_t(i)], (Sent{VALUE, 15, sign * i * 0.01})) << i;
        EXPECT_EQ(all.back(), (Sent{END, 15, 0}));
        EXPECT_TRUE(call(UINT32_MAX).empty());
    }
    EXPECT_TRUE(in->violations().empty());
}

TEST_F(Hooks, InactiveInstanceStillForwardsEdits) {
    in->deactivate();
    in->allowMisuse(true); // a process call while inactive, on purpose
    setParam(pl, 9, 8);
    EXPECT_EQ(block().size(), 3u);
}

TEST_F(Hooks, ManyEditsArriveInOrder) {
    // More than the ring holds: the rest waits in the backlog and follows in order.
    for (int i = 1; i <= 400; ++i) setParam(pl, 15, i * 0.05);
    auto s = block();
    ASSERT_EQ(s.size(), 1200u);
    for (int i = 0; i < 400; ++i) EXPECT_EQ(s[3 * i + 1], (Sent{VALUE, 15, (i + 1) * 0.05}));
}

// More edits than the ring holds, drained while the editor holds its lock: the block
// takes what the ring holds without waiting, and the rest follows with a later block,
// in order.
TEST_F(Hooks, BacklogWaitsForALaterBlockWhileTheEditorHoldsItsLock) {
    for (int i = 1; i <= 500; ++i) setParam(pl, 15, i * 0.04); // 1500 records
    std::mutex& mtx = pl->evMtx;
    std::promise<void> locked, release;
    std::thread editor([&] {
        std::lock_guard<std::mutex> lock(mtx);
        locked.set_value();
        release.get_future().wait();
    });
    locked.get_future().wait();
    std::vector<Sent> s = block();
    release.set_value();
    editor.join();
    EXPECT_EQ(s.size(), size_t(Plugin::GUI_RING)) << "the ring alone";
    std::vector<Sent> rest = block();
    s.insert(s.end(), rest.begin(), rest.end());
    ASSERT_EQ(s.size(), 1500u);
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(s[3 * i], (Sent{BEGIN, 15, 0}));
        EXPECT_EQ(s[3 * i + 1], (Sent{VALUE, 15, (i + 1) * 0.04}));
        EXPECT_EQ(s[3 * i + 2], (Sent{END, 15, 0}));
    }
    EXPECT_TRUE(block().empty());
}

// An editor that keeps editing while the host neither processes nor flushes (an
// inactive instance of a stalled host): the queue stays bounded, and what finally
// reaches the host is balanced gestures carrying every parameter's final value.
TEST_F(Hooks, BurstWithoutFlushStaysBoundedAndBalanced) {
    in->deactivate();
    size_t most = 0;
    gesture(pl, 5, true);
    for (int i = 0; i < 200000; ++i) {
        setParam(pl, 5, (i % 7) * 0.5 - 1.5); // a long drag
        int id = i % 14;
        id += id >= 5; // clicks on every other parameter but the output level
        setParam(pl, id, (i / 14) % 2 ? 0.25 : 0.75);
        most = std::max(most, pl->guiEvents.size() + pl->guiBacklog.size());
    }
    gesture(pl, 5, false);
    gesture(pl, 7, true); // left open
    setParam(pl, 7, 0.4);
    // The ring is full; the backlog behind it reaches its bound and stays there.
    EXPECT_EQ(pl->guiEvents.size(), Plugin::GUI_RING);
    EXPECT_GE(most, 32000u + Plugin::GUI_RING) << "the burst reaches the bound";
    EXPECT_LE(most, 32768u + Plugin::GUI_RING);
    EXPECT_LE(pl->guiBacklog.capacity(), 32768u);

    // The host comes back: the first block hands over what the ring kept.
    ASSERT_TRUE(in->activate(48000, 1, 64));
    ASSERT_TRUE(in->start());
    std::vector<Sent> s = block();
    bool open[16] = {};
    double last[16];
    for (double& v : last) v = -99;
    for (const Sent& e : s) {
        ASSERT_LT(e.id, 16u);
        if (e.type == BEGIN) {
            ASSERT_FALSE(open[e.id]) << "begin inside an open gesture of " << e.id;
            open[e.id] = true;
        } else if (e.type == END) {
            ASSERT_TRUE(open[e.id]) << "end without a begin for " << e.id;
            open[e.id] = false;
        } else {
            ASSERT_TRUE(open[e.id]) << "value outside a gesture of " << e.id;
            last[e.id] = e.value;
        }
    }
    for (int id = 0; id < 15; ++id) {
        EXPECT_EQ(open[id], id == 7) << id;
        EXPECT_EQ(last[id], getParam(pl, id)) << "the host hears the final value of " << id;
    }
    EXPECT_TRUE(block().empty());
}

TEST(HooksWithoutHostParams, NoFlushRequestButEventsStillFlow) {
    oeqhost::HostOptions o;
    o.offerParams = false;
    auto in = makeInstance(o);
    Plugin* pl = fromClap(in->plugin());
    ASSERT_TRUE(in->activate(48000, 1, 16));
    ASSERT_TRUE(in->start());
    setParam(pl, 4, 2);
    gesture(pl, 4, true);
    EXPECT_EQ(in->flushRequests, 0u);
    oeqhost::Process p({{2}}, {{2}}, 16);
    in->process(p);
    EXPECT_EQ(p.outEvents.size(), 4u);
}

TEST(HooksStatus, StatusTextIsACopyOfTheStatusLine) {
    auto in = makeInstance();
    Plugin* pl = fromClap(in->plugin());
    EXPECT_EQ(statusText(pl), "");
    pl->statusLine = "48.0 kHz, 2x";
    EXPECT_EQ(statusText(pl), "48.0 kHz, 2x");
}

// The sixteen values as the audio thread's control setting.
TEST(Target, ValuesToSetting) {
    auto in = makeInstance();
    Plugin* pl = fromClap(in->plugin());
    oeq::Setting d = pl->target();
    EXPECT_EQ(d.range, 1);
    EXPECT_TRUE(d.on);
    EXPECT_EQ(d.q[1], 0.5);
    EXPECT_EQ(d.freq[2], 0.5);
    const double values[16] = {-5, 1.5, 2.5, 10, 0, 5, 3, 7, -1, 0, 10, 4, 2.49, 0.51, 1.49, -24};
    for (int id = 0; id < 16; ++id) setParam(pl, id, values[id]);
    oeq::Setting s = pl->target();
    const double gains[5] = {-1, 0.5, 1, -0.2, 0.8};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(s.gain[k], gains[k]) << k;
    EXPECT_EQ(s.q[0], 1);
    EXPECT_EQ(s.q[1], 0.3);
    EXPECT_EQ(s.q[2], 0);
    EXPECT_EQ(s.freq[0], 0);
    EXPECT_EQ(s.freq[1], 0.7);
    EXPECT_EQ(s.freq[2], 1);
    EXPECT_EQ(s.low, 2);  // 1.5 rounds half away from zero
    EXPECT_EQ(s.high, 2); // 2.49
    EXPECT_EQ(s.range, 1);
    EXPECT_TRUE(s.on); // 0.51
    const struct {
        int id;
        double v;
        int low, high, range;
        bool on;
    } cases[] = {{1, -3, 0, 2, 1, true},  {13, 0.5, 0, 2, 1, false}, {14, 1.5, 0, 2, 2, false},
                 {14, 0, 0, 2, 0, false}, {12, 3, 0, 3, 0, false},   {1, 2.6, 3, 3, 0, false}};
    for (auto c : cases) {
        setParam(pl, c.id, c.v);
        oeq::Setting t = pl->target();
        EXPECT_EQ(t.low, c.low) << c.id << "=" << c.v;
        EXPECT_EQ(t.high, c.high) << c.id << "=" << c.v;
        EXPECT_EQ(t.range, c.range) << c.id << "=" << c.v;
        EXPECT_EQ(t.on, c.on) << c.id << "=" << c.v;
    }
}

// The editor runs on the main thread: a range edit that moves the position tells the
// host at once that the gain texts changed; edits within a position, or of other
// parameters, do not. The host's bypass is not the editor's to change.
TEST_F(Hooks, RangeEditRescansTextsAtOnce) {
    setParam(pl, 5, 2);
    EXPECT_EQ(in->rescanRequests, 0u);
    setParam(pl, 14, 2);
    EXPECT_EQ(in->rescanRequests, 1u);
    EXPECT_EQ(in->rescanFlags, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    setParam(pl, 14, 1.6); // still position 2
    setParam(pl, 14, 9);   // clamped to 2
    EXPECT_EQ(in->rescanRequests, 1u);
    setParam(pl, 14, 0);
    EXPECT_EQ(in->rescanRequests, 2u);
    EXPECT_EQ(in->callbackRequests.load(), 0u);
    setParam(pl, 16, 1);
    gesture(pl, 16, true);
    EXPECT_EQ(getParam(pl, 16), 0);
    EXPECT_TRUE(in->violations().empty());
}
