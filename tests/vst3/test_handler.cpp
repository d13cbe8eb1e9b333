// Edits and gestures the plugin reports (CLAP output events, made here through the
// editor hooks) reach the host's component handler as beginEdit, performEdit and
// endEdit, on the main thread.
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
