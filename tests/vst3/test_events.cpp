// A block's parameter changes as CLAP input events: every point at its sample offset,
// in time order, values mapped to plain, unknown parameters and excess points handled.
#include <clap/ext/params.h>

#include <atomic>
#include <vector>

#include "fixture.h"
#include "vst3/bridge.h"
#include "vst3/events.h"
#include "vst3/paramtable.h"

using namespace oeqvsttest;

namespace {
// The table of the linked plugin, read as the bridge reads it.
const oeqvst::ParamTable& table() {
    static oeqvst::ParamTable t = [] {
        oeqvst::ParamTable t;
        auto p = makePlugin();
        const clap_plugin* cp = oeqvst::clapPluginOf(p->component);
        t.load(cp, static_cast<const clap_plugin_params*>(cp->get_extension(cp, CLAP_EXT_PARAMS)));
        return t;
    }();
    return t;
}
struct Ev {
    uint32_t time;
    clap_id id;
    double value;
    bool operator==(const Ev& o) const { return time == o.time && id == o.id && value == o.value; }
};
std::vector<Ev> events(const oeqvst::ParamEvents& e) {
    std::vector<Ev> out;
    const clap_input_events* l = e.list();
    for (uint32_t i = 0; i < l->size(l); ++i) {
        auto* v = reinterpret_cast<const clap_event_param_value*>(l->get(l, i));
        EXPECT_EQ(v->header.type, CLAP_EVENT_PARAM_VALUE);
        out.push_back({v->header.time, v->param_id, v->value});
    }
    return out;
}
} // namespace

TEST(Events, PointsBecomeEventsInTimeOrder) {
    oeqvst::ParamEvents e;
    oeqvsthost::ParamChanges ch;
    ch.add(OUTPUT, 0, 0);
    ch.add(OUTPUT, 100, 1);
    ch.add(OUTPUT, 200, 0.375);
    ch.add(EQ_ON, 50, 0.2);
    ch.add(LOW_FREQ, -3, 0.6); // before the block: its start
    ch.add(RANGE, 9999, 1);    // past it: its last sample
    ch.add(99, 10, 1);         // unknown
    ch.add(3, 100, 0.5);       // same time as an earlier queue's point: after it
    std::vector<std::atomic<double>> last(16);
    e.fill(&ch, table(), 256, last.data());
    EXPECT_EQ(events(e), (std::vector<Ev>{{0, OUTPUT, -24},
                                          {0, LOW_FREQ, 2},
                                          {50, EQ_ON, 0},
                                          {100, OUTPUT, 24},
                                          {100, 3, 5},
                                          {200, OUTPUT, -6},
                                          {255, RANGE, 2}}));
    EXPECT_DOUBLE_EQ(last[OUTPUT].load(), 0.375);
    EXPECT_DOUBLE_EQ(last[EQ_ON].load(), 0.2);
    e.fill(nullptr, table(), 256, last.data());
    EXPECT_EQ(e.list()->size(e.list()), 0u);
}

TEST(Events, ALongQueueKeepsItsLastPoint) {
    oeqvst::ParamEvents e;
    oeqvsthost::ParamChanges ch;
    for (int i = 0; i < 5000; ++i) ch.add(OUTPUT, i % 512, (i % 100) / 100.0);
    ch.add(EQ_ON, 3, 0);
    e.fill(&ch, table(), 512, nullptr);
    const auto ev = events(e);
    ASSERT_LE(ev.size(), oeqvst::ParamEvents::CAPACITY);
    bool outLast = false, eqOn = false;
    for (const Ev& x : ev) {
        outLast = outLast || (x.id == OUTPUT && x.value == -24 + 48 * 0.99 && x.time == 4999 % 512);
        eqOn = eqOn || x.id == EQ_ON;
    }
    EXPECT_TRUE(outLast);
    EXPECT_TRUE(eqOn);
}
