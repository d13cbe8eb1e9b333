// The host harness's own services, where the plugin tests do not reach them: load
// failures, the host extensions it offers or withholds, timers, streams and events.
#include <clap/ext/timer-support.h>

#include <cstring>

#include "fixture.h"

using namespace oeqtest;

TEST(Harness, LoadFailuresAreReported) {
    std::string error;
    EXPECT_EQ(oeqhost::Library::open("/nonexistent/x.clap", &error), nullptr);
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
    EXPECT_EQ(oeqhost::Library::open("libm.so.6", &error), nullptr);
    EXPECT_NE(error.find("no clap_entry"), std::string::npos) << error;
    clap_plugin_entry old = *lib().entry();
    old.clap_version = {0, 9, 0};
    EXPECT_EQ(oeqhost::Library::wrap(&old, "", &error), nullptr);
    EXPECT_NE(error.find("incompatible"), std::string::npos) << error;
    EXPECT_EQ(oeqhost::Instance::create(lib(), "com.example.none", {}, &error), nullptr);
}

TEST(Harness, HostExtensionsAndTimers) {
    for (bool offer : {true, false}) {
        oeqhost::HostOptions o;
        o.offerTimer = offer;
        o.offerParams = offer;
        auto in = makeInstance(o);
        const clap_host* h = in->host();
        EXPECT_EQ(h->get_extension(h, CLAP_EXT_PARAMS) != nullptr, offer);
        auto ts = static_cast<const clap_host_timer_support*>(
            h->get_extension(h, CLAP_EXT_TIMER_SUPPORT));
        EXPECT_EQ(ts != nullptr, offer);
        EXPECT_EQ(h->get_extension(h, "clap.log"), nullptr);
        EXPECT_EQ(in->extensionQueries.size(), 3u);
        if (!ts) continue;
        clap_id a, b;
        ASSERT_TRUE(ts->register_timer(h, 33, &a));
        ASSERT_TRUE(ts->register_timer(h, 10, &b));
        EXPECT_NE(a, b);
        ASSERT_EQ(in->timers.size(), 2u);
        EXPECT_EQ(in->timers[0].periodMs, 33u);
        EXPECT_TRUE(ts->unregister_timer(h, a));
        EXPECT_FALSE(ts->unregister_timer(h, a));
        EXPECT_EQ(in->timers.size(), 1u);
        EXPECT_EQ(in->tickTimers(), 1) << "one tick per registered timer";
    }
}

TEST(Harness, StreamOptions) {
    oeqhost::IStream is("abcdefgh");
    is.chunk = 3;
    is.failAt = 5;
    char buf[16];
    EXPECT_EQ(is.stream()->read(is.stream(), buf, 16), 3);
    EXPECT_EQ(is.stream()->read(is.stream(), buf, 16), 2);
    EXPECT_EQ(is.stream()->read(is.stream(), buf, 16), -1);
    oeqhost::IStream all("xyz");
    EXPECT_EQ(all.stream()->read(all.stream(), buf, 16), 3);
    EXPECT_EQ(all.stream()->read(all.stream(), buf, 16), 0);

    oeqhost::OStream os;
    os.failAfter = 4;
    EXPECT_EQ(os.stream()->write(os.stream(), "abcdef", 6), 4);
    EXPECT_EQ(os.stream()->write(os.stream(), "ef", 2), -1);
    EXPECT_EQ(os.data, "abcd");
    EXPECT_EQ(os.writes, 2u);
}

TEST(Harness, EventListsKeepEventsAligned) {
    oeqhost::InputEvents in;
    clap_event_param_gesture g{{sizeof g, 0, 0, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0}, 3};
    in.push(&g.header); // 20 bytes: the next event must still start 8-byte aligned
    in.pushParam(4, 0.25, 7);
    ASSERT_EQ(in.size(), 2u);
    auto v = reinterpret_cast<const clap_event_param_value*>(in.list()->get(in.list(), 1));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 8, 0u);
    EXPECT_EQ(v->value, 0.25);
    EXPECT_EQ(v->header.time, 7u);
    EXPECT_EQ(in.list()->get(in.list(), 2), nullptr);

    oeqhost::OutputEvents out;
    EXPECT_TRUE(out.list()->try_push(out.list(), &g.header));
    out.refuse = true;
    EXPECT_FALSE(out.list()->try_push(out.list(), &g.header));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out.attempts, 2u);
}

TEST(Harness, ProcessRecordLayouts) {
    oeqhost::Process p({{1, oeqhost::Width::F64}, {2, oeqhost::Width::None}},
                       {{2, oeqhost::Width::Both}}, 32);
    p.framesCount = 16;
    p.nullOutEvents = true;
    const clap_process* r = p.record();
    EXPECT_EQ(r->frames_count, 16u);
    EXPECT_EQ(r->audio_inputs_count, 2u);
    EXPECT_EQ(r->audio_inputs[0].data32, nullptr);
    EXPECT_EQ(r->audio_inputs[0].data64[0], p.in64(0, 0));
    EXPECT_EQ(r->audio_inputs[1].data32, nullptr);
    EXPECT_EQ(r->audio_inputs[1].data64, nullptr);
    EXPECT_EQ(r->audio_inputs[1].channel_count, 2u);
    EXPECT_EQ(r->audio_outputs[0].data32[1], p.out(0, 1));
    EXPECT_EQ(r->audio_outputs[0].data64[1], p.out64(0, 1));
    EXPECT_EQ(r->out_events, nullptr);
    EXPECT_NE(r->in_events, nullptr);
    p.resize(64);
    EXPECT_EQ(p.record()->frames_count, 64u);
}
