// The editor's thread and the audio thread at once: edits and gestures made on one,
// blocks processed on the other. Every edit reaches the host exactly once, in order,
// with its gestures intact. (Also run under ThreadSanitizer.)
#include <atomic>
#include <thread>
#include <vector>

#include "fixture.h"
#include "params/hooks.h"
#include "params/instance.h"

using namespace oeqtest;

namespace {
struct Ev {
    uint16_t type;
    clap_id id;
    double value;
    bool operator==(const Ev& o) const { return type == o.type && id == o.id && value == o.value; }
};
} // namespace

TEST(Threads, EditorEditsWhileProcessing) {
    auto in = makeInstance();
    Plugin* pl = fromClap(in->plugin());
    ASSERT_TRUE(in->activate(48000, 1, 64));
    ASSERT_TRUE(in->start());

    std::atomic<bool> stop{false};
    std::vector<Ev> got;
    std::thread audio([&] {
        oeqhost::Process p({{2}}, {{2}}, 64);
        uint32_t seed = 1;
        int b = 0;
        auto drain = [&] {
            for (uint32_t i = 0; i < p.outEvents.size(); ++i) {
                const clap_event_header* h = p.outEvents.at(i);
                if (h->type == CLAP_EVENT_PARAM_VALUE) {
                    auto v = reinterpret_cast<const clap_event_param_value*>(h);
                    got.push_back({h->type, v->param_id, v->value});
                } else {
                    got.push_back({h->type,
                                   reinterpret_cast<const clap_event_param_gesture*>(h)->param_id,
                                   0});
                }
            }
            p.outEvents.clear();
        };
        while (!stop.load()) {
            fillNoise(p, &seed);
            p.inEvents.clear();
            p.inEvents.pushParam(15, (b++ % 13) - 6.0); // host automation meanwhile
            in->process(p);
            drain();
        }
        in->process(p); // whatever was queued last
        drain();
    });

    // The editor side, recording what the host must see.
    std::vector<Ev> want;
    const uint16_t B = CLAP_EVENT_PARAM_GESTURE_BEGIN, E = CLAP_EVENT_PARAM_GESTURE_END,
                   V = CLAP_EVENT_PARAM_VALUE;
    for (int i = 0; i < 3000; ++i) {
        const int id = i % 15; // every parameter but the automated output level
        const double a = (i % 2) ? 0.125 : 0.25, b2 = (i % 2) ? 0.375 : 0.5;
        if (i % 3 == 0) {
            setParam(pl, id, a);
            want.insert(want.end(),
                        {{B, clap_id(id), 0}, {V, clap_id(id), a}, {E, clap_id(id), 0}});
        } else {
            gesture(pl, id, true);
            setParam(pl, id, a);
            setParam(pl, id, b2);
            gesture(pl, id, false);
            want.insert(want.end(), {{B, clap_id(id), 0},
                                     {V, clap_id(id), a},
                                     {V, clap_id(id), b2},
                                     {E, clap_id(id), 0}});
        }
        // Values alternate, so every edit changes its parameter and is sent.
        // (Every parameter's range holds 0..1.)
        const double c = 0.6 + 0.0625 * (i % 4);
        setParam(pl, id, c);
        want.insert(want.end(), {{B, clap_id(id), 0}, {V, clap_id(id), c}, {E, clap_id(id), 0}});
        if (i % 50 == 0) std::this_thread::yield();
    }
    stop.store(true);
    audio.join();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_TRUE(got[i] == want[i]) << "event " << i;
}
