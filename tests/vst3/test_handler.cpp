// Edits and gestures the plugin reports (CLAP output events, made here through the
// editor hooks) reach the host's component handler as beginEdit, performEdit and
// endEdit, on the main thread.
#include <clap/ext/state.h>

#include <algorithm>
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
// restartComponent(kParamValuesChanged), with the loaded values in place by then.
TEST(Handler, ValuesRescanBecomesARestartWithTheNewValues) {
    auto p = makePlugin();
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
    // The session's own load into the fresh instance is not news to the host; a preset
    // loaded afterwards is.
    TextIn session{""};
    ASSERT_TRUE(state->load(cp, &session.s));
    h.controller = p->controller;
    p->controller->setComponentHandler(&h);
    TextIn in{"15=-12\n13=0\n"};
    ASSERT_TRUE(state->load(cp, &in.s));
    ASSERT_EQ(seen(h), std::vector<std::string>{"r0 " + std::to_string(Vst::kParamValuesChanged)});
    EXPECT_DOUBLE_EQ(h.output, outputNorm(-12));
    EXPECT_DOUBLE_EQ(p->controller->getParamNormalized(EQ_ON), 0);
    // The same state again changes nothing: no rescan, no restart.
    h.calls.clear();
    TextIn again{"15=-12\n13=0\n"};
    ASSERT_TRUE(state->load(cp, &again.s));
    EXPECT_TRUE(h.calls.empty());
    p->controller->setComponentHandler(&p->handler);
}

// A range change in a block (the host's audio thread) makes the gain texts stale: the
// host hears it on its main thread, at its next call there, as changed values (what
// hosts reread their parameter strings on), and the texts it then reads are new.
TEST(Handler, RangeChangeInABlockReachesTheHostOnTheMainThread) {
    auto p = makePlugin();
    ASSERT_TRUE(p->start(48000, 256));
    oeqvsthost::Block b(2, 2, 256);
    oeqvsthost::ParamChanges ch;
    Vst::String128 before{}, after{};
    ASSERT_EQ(p->controller->getParamStringByValue(5, 0.85, before), kResultOk);
    ch.add(RANGE, 0, 1); // +/-20 dB
    std::thread audio([&] { EXPECT_EQ(p->process(b.data(&ch)), kResultOk); });
    audio.join();
    EXPECT_EQ(p->handler.restartFlags(), 0) << "nothing from the audio thread";
    // Any main-thread call of the host: here the one its generic controls make.
    ASSERT_EQ(p->controller->setParamNormalized(OUTPUT, 0.5), kResultOk);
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
    p->controller->getParamNormalized(RANGE);
    EXPECT_TRUE(p->handler.calls.empty());
}
