// State through getState/setState: the plugin's own state text, and the controller in
// step after setState and setComponentState.
#include <algorithm>
#include <string>

#include "../plugin/state_lines.h"
#include "fixture.h"

using namespace oeqvsttest;

TEST(State, RoundTripBetweenTwoInstances) {
    auto a = makePlugin();
    ASSERT_TRUE(a->start(48000, 64));
    oeqvsthost::Block blk(2, 2, 64);
    oeqvsthost::ParamChanges ch;
    ch.add(0, 0, 0.8);
    ch.add(EQ_ON, 0, 0);
    ch.add(OUTPUT, 10, outputNorm(-6));
    ch.add(7, 0, 0.123);
    ASSERT_EQ(a->process(blk.data(&ch)), kResultOk);
    const std::string saved = a->saveState();
    // The CLAP state text itself, one line per parameter.
    EXPECT_EQ(saved.rfind("0=3\n1=0\n", 0), 0u) << saved;
    EXPECT_NE(saved.find("15=-6\n"), std::string::npos);

    auto b = makePlugin();
    ASSERT_TRUE(b->start(96000, 64)); // loading into a running instance
    b->handler.calls.clear();         // the latency change of the new rate
    ASSERT_TRUE(b->loadState(saved));
    EXPECT_EQ(b->saveState(), saved);
    for (Vst::ParamID id = 0; id < 16; ++id)
        EXPECT_DOUBLE_EQ(b->controller->getParamNormalized(id),
                         a->controller->getParamNormalized(id))
            << id;
    // The host hears once that the values changed (the plugin's rescan), with the new
    // values in place; a load that changes nothing tells it nothing.
    auto restarts = [&] {
        return std::count_if(b->handler.calls.begin(), b->handler.calls.end(),
                             [](const oeqvsthost::Handler::Call& c) { return c.op == 'r'; });
    };
    EXPECT_EQ(restarts(), 1);
    EXPECT_EQ(b->handler.restartFlags(), Vst::kParamValuesChanged);
    ASSERT_TRUE(b->loadState(saved));
    EXPECT_EQ(restarts(), 1);
}

TEST(State, ComponentStateKeepsTheControllerInStep) {
    auto p = makePlugin();
    oeqvsthost::Stream s("15=-12\n13=0\n");
    ASSERT_EQ(p->controller->setComponentState(&s), kResultOk);
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(OUTPUT), outputNorm(-12));
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(EQ_ON), 0);
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(RANGE), 0.5); // missing: default
    // The controller's own state is empty and accepted.
    oeqvsthost::Stream cs;
    EXPECT_EQ(p->controller->getState(&cs), kResultOk);
    EXPECT_EQ(cs.data, "");
    EXPECT_EQ(p->controller->setState(&cs), kResultOk);
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(OUTPUT), outputNorm(-12));
    // A state the plugin refuses (over 64 KiB) changes nothing.
    EXPECT_FALSE(p->loadState(std::string(70000, '1')));
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(OUTPUT), outputNorm(-12));
}

// A stream whose read fails refuses the state and changes nothing, through the
// component's setState and the controller's setComponentState alike, wherever the
// failure comes: at the first read, in the middle, or where the end would be. A read
// answering kResultFalse with nothing read is the end of the stream, not a failure.
TEST(State, ReadErrorRefusesTheStateAndChangesNothing) {
    const std::string text = "15=-6\n3=2\n";
    for (long at : {0L, 6L, long(text.size())}) {
        for (bool controller : {false, true}) {
            auto p = makePlugin();
            oeqvsthost::Stream before("15=-12\n13=0\n");
            ASSERT_EQ(p->component->setState(&before), kResultOk);
            const std::string saved = p->saveState();
            p->handler.calls.clear();
            oeqvsthost::Stream broken(text);
            broken.failAt = at;
            const tresult r = controller ? p->controller->setComponentState(&broken)
                                         : p->component->setState(&broken);
            EXPECT_NE(r, kResultOk) << at;
            EXPECT_EQ(p->saveState(), saved) << at;
            EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(OUTPUT), outputNorm(-12)) << at;
            EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(EQ_ON), 0) << at;
            EXPECT_TRUE(p->handler.calls.empty()) << at; // no restart: nothing changed
        }
    }
    auto p = makePlugin();
    oeqvsthost::Stream atEnd(text);
    atEnd.failAt = long(text.size());
    atEnd.failResult = Steinberg::kResultFalse;
    ASSERT_EQ(p->component->setState(&atEnd), kResultOk);
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(OUTPUT), outputNorm(-6));
}

// Damaged lines through the bridge: a line whose key or value holds no number sets
// nothing, through the component and the controller alike (the table is the plugin
// test's).
TEST(State, LinesWithoutANumberSetNothing) {
    const std::string fresh = makePlugin()->saveState();
    for (const oeqstatelines::Case& c : oeqstatelines::cases()) {
        auto p = makePlugin();
        ASSERT_TRUE(p->loadState(oeqstatelines::movedState())) << c.what;
        ASSERT_TRUE(p->loadState(c.text)) << c.what;
        const std::string want = oeqstatelines::withLines(fresh, c.saved);
        EXPECT_EQ(p->saveState(), want) << c.what;
        // The controller shows what the component holds.
        auto q = makePlugin();
        ASSERT_TRUE(q->loadState(want)) << c.what;
        for (Vst::ParamID id = 0; id < 17; ++id)
            EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(id),
                             q->controller->getParamNormalized(id))
                << c.what << ": " << id;
    }
}
