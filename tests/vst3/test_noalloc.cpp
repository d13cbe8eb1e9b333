// The audio thread allocates nothing through the VST3 bridge either: process calls
// with parameter changes at sample offsets, editor edits and gestures carried out to
// the host, blocks of no samples, 32 and 64 bits. Built into the no-allocation test
// program, whose counting allocator sees every heap call of a process call.
#include "../plugin/alloc_count.h"
#include "fixture.h"
#include "params/hooks.h"
#include "shell/oeqplugin.h"
#include "vst3/bridge.h"

using namespace oeqvsttest;

TEST(NoAllocation, ThroughTheVst3Bridge) {
    for (bool f64 : {false, true}) {
        auto p = makePlugin();
        Plugin* pl = fromClap(oeqvst::clapPluginOf(p->component));
        ASSERT_TRUE(p->start(48000, 512, f64));
        oeqvsthost::Block blk(2, 2, 512, f64);
        oeqvsthost::ParamChanges ch;
        uint32_t seed = 7;
        long total = 0;
        for (int b = 0; b < 400; ++b) {
            ch.clear();
            ch.add(Vst::ParamID(b % 16), (b * 7) % 512, (b % 11) / 10.0);
            ch.add(OUTPUT, 3, (b % 13) / 12.0);
            ch.add(OUTPUT, 300, (b % 5) / 4.0);
            if (b % 5 == 0) setParam(pl, 5, (b % 10) - 4.5);
            if (b % 9 == 0) {
                gesture(pl, 7, true);
                setParam(pl, 7, (b % 13) * 0.7);
                gesture(pl, 7, false);
            }
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < 512; ++i) {
                    seed = seed * 1664525u + 1013904223u;
                    const float x = 0.3f * (float(seed >> 8) / float(1 << 24) * 2.f - 1.f);
                    if (f64)
                        blk.in64(c)[i] = x;
                    else
                        blk.in(c)[i] = x;
                }
            }
            const int32 frames = b % 50 == 0 ? 0 : 32 + (b * 37) % 481;
            Vst::ProcessData& d = blk.data(&ch, frames);
            oeqtest::calls = 0;
            oeqtest::counting = true;
            p->process(d);
            oeqtest::counting = false;
            total += oeqtest::calls;
            // The host's main thread hears of the edits now and then.
            if (b % 10 == 0) p->controller->getParamNormalized(0);
        }
        EXPECT_EQ(total, 0) << (f64 ? "64-bit" : "32-bit");
        EXPECT_FALSE(p->handler.calls.empty());
    }
}
