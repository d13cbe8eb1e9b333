// Edits and gestures the plugin reports (CLAP output events, made here through the
// editor hooks) reach the host's component handler as beginEdit, performEdit and
// endEdit, on the main thread.
#include <clap/ext/state.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"
#include "params/hooks.h"
#include "shell/oeqplugin.h"
#include "vst3/bridge.h"

using namespace oeqvsttest;
using Call = oeqvsthost::Handler::Call;

namespace {
std::vector<std::string> seen(const oeqvsthost::Handler& h) {
    std::vector<std::string> out;
    for (const Call& c : h.calls) {
        char line[64];
        std::snprintf(line, sizeof line, "%c%u %.4g", c.op, c.id, c.value);
        out.push_back(line);
    }
    return out;
}
} // namespace

TEST(Handler, EditsReachTheComponentHandler) {
    auto p = makePlugin();
    Plugin* pl = fromClap(oeqvst::clapPluginOf(p->component));
    ASSERT_NE(pl, nullptr);
    // Inactive: the plugin asks for a flush, which the bridge runs at the host's next
    // main-thread call.
    setParam(pl, OUTPUT, -6);
    EXPECT_TRUE(p->handler.calls.empty());
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(OUTPUT), outputNorm(-6));
    EXPECT_EQ(seen(p->handler), (std::vector<std::string>{"b15 0", "p15 0.375", "e15 0"}));

    // Active: the next block takes them; the handler hears of them on the main thread.
    ASSERT_TRUE(p->start(48000, 64));
    p->handler.calls.clear();
    gesture(pl, 5, true);
    setParam(pl, 5, 2.5);
    setParam(pl, 5, 3);
    gesture(pl, 5, false);
    oeqvsthost::Block b(2, 2, 64);
    ASSERT_EQ(p->process(b.data()), kResultOk);
    EXPECT_TRUE(p->handler.calls.empty()); // not from the audio thread's call
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(5), 0.8);
    EXPECT_EQ(seen(p->handler), (std::vector<std::string>{"b5 0", "p5 0.75", "p5 0.8", "e5 0"}));
}

namespace {
// A host context that offers the frame's run loop.
Steinberg::FUnknown* asContext(oeqvsthost::Frame& f) {
    return static_cast<Steinberg::Linux::IRunLoop*>(&f);
}

// A CLAP input stream over a string.
struct TextIn {
    std::string text;
    size_t pos = 0;
    clap_istream s{this, [](const clap_istream* st, void* buf, uint64_t n) -> int64_t {
                       auto* t = static_cast<TextIn*>(st->ctx);
                       const size_t k = std::min<size_t>(size_t(n), t->text.size() - t->pos);
                       std::memcpy(buf, t->text.data() + t->pos, k);
                       t->pos += k;
                       return int64_t(k);
                   }};
};
} // namespace

// A state load the plugin makes itself (no VST3 setState around it) reaches the host
// only through the plugin's values rescan: the bridge turns it into
// restartComponent(kParamValuesChanged), with the loaded values in place by then, on
// its own timer on the host's run loop, never inside the load. A load into the fresh
// instance is told as well.
TEST(Handler, ValuesRescanBecomesARestartWithTheNewValues) {
    oeqvsthost::Frame context; // the host context's run loop
    auto p = makePlugin(asContext(context));
    ASSERT_EQ(context.timers.size(), 1u) << "the bridge's own timer";
    const clap_plugin* cp = oeqvst::clapPluginOf(p->component);
    auto* state = static_cast<const clap_plugin_state*>(cp->get_extension(cp, CLAP_EXT_STATE));
    ASSERT_NE(state, nullptr);
    struct Seen : oeqvsthost::Handler {
        Vst::IEditController* controller = nullptr;
        double output = -1;
        tresult PLUGIN_API restartComponent(int32 flags) override {
            output = controller->getParamNormalized(OUTPUT); // what a host rereads
            return oeqvsthost::Handler::restartComponent(flags);
        }
    } h;
    h.controller = p->controller;
    p->controller->setComponentHandler(&h);
    const std::string restart = "r0 " + std::to_string(Vst::kParamValuesChanged);
    for (const char* text : {"15=-6\n", "15=-12\n13=0\n"}) {
        h.calls.clear();
        TextIn in{text};
        h.loading = true;
        ASSERT_TRUE(state->load(cp, &in.s));
        h.loading = false;
        EXPECT_TRUE(h.calls.empty()) << text;
        EXPECT_EQ(context.tick(), 1);
        ASSERT_EQ(seen(h), std::vector<std::string>{restart}) << text;
    }
    EXPECT_DOUBLE_EQ(h.output, outputNorm(-12));
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(EQ_ON), 0);
    // The same state again changes nothing: no rescan, no restart.
    h.calls.clear();
    TextIn again{"15=-12\n13=0\n"};
    ASSERT_TRUE(state->load(cp, &again.s));
    context.tick();
    EXPECT_TRUE(h.calls.empty());
    EXPECT_TRUE(h.violations.empty());
    p->controller->setComponentHandler(&p->handler);
}

// A preset load as a host that holds one lock across it makes it: processing stops, the
// component deactivates, takes the state through setState and setComponentState, comes
// back, and every value is reread and set again, all inside the load. No restart may
// come from any of these calls (the handler fails the test); the host hears of the
// new values, and of a range change a block made before the load, once the load is
// over: on the next tick of its run loop, or, when it offers none, at its next call
// outside a load (here: getState).
TEST(Handler, PresetLoadHearsOfItsChangesOnlyAfterTheLoad) {
    for (bool runLoop : {true, false}) {
        oeqvsthost::Frame context;
        auto p = makePlugin(runLoop ? asContext(context) : nullptr);
        ASSERT_TRUE(p->start(48000, 64));
        oeqvsthost::Block b(2, 2, 64);
        oeqvsthost::ParamChanges ch;
        ch.add(RANGE, 0, 1); // +/-20 dB, from the audio thread
        std::thread([&] { EXPECT_EQ(p->process(b.data(&ch)), kResultOk); }).join();
        p->handler.calls.clear();

        p->handler.loading = true;
        ASSERT_EQ(p->processor->setProcessing(false), kResultOk);
        ASSERT_EQ(p->component->setActive(false), kResultOk);
        oeqvsthost::Stream preset("15=-9\n14=2\n5=3\n");
        ASSERT_EQ(p->component->setState(&preset), kResultOk);
        preset.pos = 0;
        ASSERT_EQ(p->controller->setComponentState(&preset), kResultOk);
        ASSERT_EQ(p->component->setActive(true), kResultOk);
        ASSERT_EQ(p->processor->setProcessing(true), kResultOk);
        for (Vst::ParamID id = 0; id < 16; ++id) {
            const double v = p->controller->getParamNormalized(id);
            ASSERT_EQ(p->controller->setParamNormalized(id, v), kResultOk);
        }
        EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(OUTPUT), outputNorm(-9));
        p->handler.loading = false;

        EXPECT_EQ(p->handler.restartFlags(), 0) << runLoop;
        if (runLoop) {
            EXPECT_EQ(context.tick(), 1);
        } else {
            EXPECT_FALSE(p->saveState().empty());
        }
        ASSERT_EQ(seen(p->handler),
                  std::vector<std::string>{"r0 " + std::to_string(Vst::kParamValuesChanged)})
            << runLoop;
        EXPECT_EQ(p->handler.calls[0].thread, std::this_thread::get_id());
        EXPECT_TRUE(p->handler.violations.empty());
    }
}

// A range change in a block (the host's audio thread) makes the gain texts stale: the
// host hears it on its main thread, as changed values (what hosts reread their
// parameter strings on), and the texts it then reads are new. Not from the calls a host
// makes during a preset load (setParamNormalized here): from the run loop's next tick.
TEST(Handler, RangeChangeInABlockReachesTheHostOnTheMainThread) {
    oeqvsthost::Frame context;
    auto p = makePlugin(asContext(context));
    ASSERT_TRUE(p->start(48000, 256));
    oeqvsthost::Block b(2, 2, 256);
    oeqvsthost::ParamChanges ch;
    Vst::String128 before{}, after{};
    ASSERT_EQ(p->controller->getParamStringByValue(5, 0.85, before), kResultOk);
    ch.add(RANGE, 0, 1); // +/-20 dB
    std::thread audio([&] { EXPECT_EQ(p->process(b.data(&ch)), kResultOk); });
    audio.join();
    EXPECT_EQ(p->handler.restartFlags(), 0) << "nothing from the audio thread";
    ASSERT_EQ(p->controller->setParamNormalized(OUTPUT, 0.5), kResultOk);
    EXPECT_EQ(p->handler.restartFlags(), 0) << "nothing from inside setParamNormalized";
    context.tick();
    ASSERT_EQ(seen(p->handler),
              std::vector<std::string>{"r0 " + std::to_string(Vst::kParamValuesChanged)});
    EXPECT_EQ(p->handler.calls[0].thread, std::this_thread::get_id());
    ASSERT_EQ(p->controller->getParamStringByValue(5, 0.85, after), kResultOk);
    EXPECT_NE(std::u16string(reinterpret_cast<char16_t*>(after)),
              std::u16string(reinterpret_cast<char16_t*>(before)));
    // Another block at the same position: nothing more.
    p->handler.calls.clear();
    ch.clear();
    ch.add(RANGE, 0, 0.9);
    std::thread([&] { p->process(b.data(&ch)); }).join();
    context.tick();
    EXPECT_TRUE(p->handler.calls.empty());
}

namespace {
// Calls getParamNormalized (a host's main-thread call) until `done` holds, for at most
// ten seconds; whether it came to hold.
template <class Done> bool hostCallsUntil(oeqvsthost::Plugin& p, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        p.controller->getParamNormalized(OUTPUT);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
} // namespace

// An edit in the editor while the component is active but the host does not process:
// it said so (setProcessing(false)), or it stopped sending blocks. The edit reaches the
// handler from the host's main-thread calls; a block afterwards still runs.
TEST(Handler, EditsReachAHostThatIsNotProcessing) {
    for (bool said : {true, false}) {
        auto p = makePlugin();
        Plugin* pl = fromClap(oeqvst::clapPluginOf(p->component));
        ASSERT_TRUE(p->start(48000, 64));
        oeqvsthost::Block b(2, 2, 64);
        ASSERT_EQ(p->process(b.data()), kResultOk);
        if (said) {
            ASSERT_EQ(p->processor->setProcessing(false), kResultOk);
        }
        p->handler.calls.clear();
        setParam(pl, OUTPUT, -6);
        const std::vector<std::string> edit{"b15 0", "p15 0.375", "e15 0"};
        if (said) {
            for (int i = 0; i < 3 && p->handler.calls.empty(); ++i)
                p->controller->getParamNormalized(OUTPUT);
        } else {
            ASSERT_TRUE(hostCallsUntil(*p, [&] { return p->handler.calls.size() >= 3; }));
        }
        EXPECT_EQ(seen(p->handler), edit);
        EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(OUTPUT), outputNorm(-6));
        if (said) {
            ASSERT_EQ(p->processor->setProcessing(true), kResultOk);
        }
        // The main thread's flush left the plugin to the audio thread: blocks sound.
        for (int i = 0; i < 64; ++i) b.in(0)[i] = b.in(1)[i] = 0.5f;
        ASSERT_EQ(p->process(b.data()), kResultOk);
        ASSERT_EQ(p->process(b.data()), kResultOk);
        EXPECT_GT(std::abs(b.out(0)[63]), 0.1f);
        p->controller->getParamNormalized(OUTPUT);
        EXPECT_EQ(seen(p->handler), edit) << "nothing twice";
    }
}

// A 1500-value drag while the host does not process (inactive, or active with
// processing off): the bridge's queue to the handler holds 1024 events, the plugin
// keeps the rest, and the handler hears the whole gesture in order.
TEST(Handler, ALongDragWhileStoppedReachesTheHandlerWhole) {
    for (bool active : {false, true}) {
        auto p = makePlugin();
        Plugin* pl = fromClap(oeqvst::clapPluginOf(p->component));
        if (active) {
            ASSERT_TRUE(p->start(48000, 64));
            ASSERT_EQ(p->processor->setProcessing(false), kResultOk);
        }
        p->handler.calls.clear();
        gesture(pl, OUTPUT, true);
        for (int i = 1; i <= 1500; ++i) setParam(pl, OUTPUT, i * 0.01);
        gesture(pl, OUTPUT, false);
        for (int i = 0; i < 5 && p->handler.calls.size() < 1502; ++i)
            p->controller->getParamNormalized(OUTPUT);
        const auto& c = p->handler.calls;
        ASSERT_EQ(c.size(), 1502u) << active;
        EXPECT_EQ(c.front().op, 'b');
        for (int i = 1; i <= 1500; ++i) {
            ASSERT_EQ(c[size_t(i)].op, 'p') << i;
            ASSERT_DOUBLE_EQ(c[size_t(i)].value, outputNorm(i * 0.01)) << i;
        }
        EXPECT_EQ(c.back().op, 'e');
    }
}

// A host that keeps turning processing off and on around its blocks on its audio
// thread, while the editor edits and the host's main thread calls in: the main thread
// flushes whenever processing is off, the audio thread processes, and the two never
// run the plugin at once (the sanitizer build checks the races). Every edit reaches
// the handler once, in order.
TEST(Handler, FlushesAndBlocksTakeTurns) {
    auto p = makePlugin();
    Plugin* pl = fromClap(oeqvst::clapPluginOf(p->component));
    ASSERT_TRUE(p->start(48000, 64));
    p->handler.calls.clear();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        oeqvsthost::Block b(2, 2, 64);
        while (!stop.load()) {
            p->processor->setProcessing(false);
            p->processor->setProcessing(true);
            p->process(b.data());
        }
    });
    constexpr int EDITS = 300;
    for (int i = 1; i <= EDITS; ++i) {
        setParam(pl, OUTPUT, i * 0.01);
        p->controller->getParamNormalized(OUTPUT);
    }
    const bool all = hostCallsUntil(*p, [&] { return p->handler.calls.size() >= 3 * EDITS; });
    stop.store(true);
    audio.join();
    ASSERT_TRUE(all) << p->handler.calls.size();
    ASSERT_EQ(p->handler.calls.size(), size_t(3 * EDITS));
    for (int i = 0; i < EDITS; ++i) {
        const auto* c = &p->handler.calls[size_t(3 * i)];
        ASSERT_EQ(c[0].op, 'b') << i;
        ASSERT_EQ(c[1].op, 'p') << i;
        ASSERT_DOUBLE_EQ(c[1].value, outputNorm((i + 1) * 0.01)) << i;
        ASSERT_EQ(c[2].op, 'e') << i;
    }
}
