// The editor's thread and the audio thread at once: edits and gestures made on one,
// blocks processed on the other. Every edit reaches the host exactly once, in order,
// with its gestures intact. (Also run under ThreadSanitizer.)
#include <atomic>
#include <chrono>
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
constexpr uint16_t B = CLAP_EVENT_PARAM_GESTURE_BEGIN, E = CLAP_EVENT_PARAM_GESTURE_END,
                   V = CLAP_EVENT_PARAM_VALUE;

// The host's audio thread: blocks of 64 frames of noise with an automation point each,
// a pause of `pause` between blocks, until stop() and one last block; `got` records
// every event the plugin sent.
class AudioThread {
public:
    AudioThread(oeqhost::Instance& in, std::chrono::microseconds pause)
        : thread_([this, &in, pause] { run(in, pause); }) {}
    ~AudioThread() { stop(); }
    void stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    std::vector<Ev> got;

private:
    void run(oeqhost::Instance& in, std::chrono::microseconds pause) {
        oeqhost::Process p({{2}}, {{2}}, 64);
        uint32_t seed = 1;
        int b = 0;
        bool last = false;
        while (!last) {
            last = stop_.load();
            fillNoise(p, &seed);
            p.inEvents.clear();
            p.inEvents.pushParam(15, (b++ % 13) - 6.0); // host automation meanwhile
            in.process(p);
            record(p.outEvents);
            p.outEvents.clear();
            if (pause.count()) std::this_thread::sleep_for(pause);
        }
    }
    void record(const oeqhost::OutputEvents& out) {
        for (uint32_t i = 0; i < out.size(); ++i) {
            const clap_event_header* h = out.at(i);
            if (h->type == V) {
                auto v = reinterpret_cast<const clap_event_param_value*>(h);
                got.push_back({h->type, v->param_id, v->value});
            } else {
                auto g = reinterpret_cast<const clap_event_param_gesture*>(h);
                got.push_back({h->type, g->param_id, 0});
            }
        }
    }
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void expectSame(const std::vector<Ev>& got, const std::vector<Ev>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_TRUE(got[i] == want[i]) << "event " << i;
}

struct Threads : ::testing::Test {
    void SetUp() override {
        in = makeInstance();
        pl = fromClap(in->plugin());
        ASSERT_TRUE(in->activate(48000, 1, 64));
        ASSERT_TRUE(in->start());
    }
    std::unique_ptr<oeqhost::Instance> in;
    Plugin* pl = nullptr;
};
} // namespace

TEST_F(Threads, EditorEditsWhileProcessing) {
    AudioThread audio(*in, std::chrono::microseconds(0));
    // The editor side, recording what the host must see.
    std::vector<Ev> want;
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
    audio.stop();
    expectSame(audio.got, want);
}

// Bursts far larger than the ring while the audio thread takes a block now and then:
// the ring overflows into the backlog again and again, and the audio thread takes the
// backlog whenever the editor is not holding its lock. Nothing is lost or reordered
// (each burst stays below the backlog's bound, where it would start to coalesce).
TEST_F(Threads, FloodPastTheRingWhileProcessing) {
    AudioThread audio(*in, std::chrono::microseconds(200));
    std::vector<Ev> want;
    for (int burst = 0; burst < 6; ++burst) {
        const int id = burst % 15;
        gesture(pl, id, true);
        want.push_back({B, clap_id(id), 0});
        for (int i = 0; i < 4000; ++i) {
            const double v = (i % 2 ? 0.25 : 0.75) + burst * 1e-3 + i * 1e-7;
            setParam(pl, id, v);
            want.push_back({V, clap_id(id), v});
            // A click on another parameter in between: a gesture of its own.
            const clap_id c = clap_id(14 - id);
            const double cv = (i % 3) * 0.25 + 0.125;
            setParam(pl, int(c), cv);
            want.insert(want.end(), {{B, c, 0}, {V, c, cv}, {E, c, 0}});
        }
        gesture(pl, id, false);
        want.push_back({E, clap_id(id), 0});
        // The next burst once the audio thread has taken this one, so that a stalled
        // audio thread cannot let two bursts add up to the backlog's bound.
        while (!pl->guiEvents.empty() || pl->backlogged.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    audio.stop();
    expectSame(audio.got, want);
}
