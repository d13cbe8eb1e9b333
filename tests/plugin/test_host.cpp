// The host harness's own services, where the plugin tests do not reach them: load
// failures, the host extensions it offers or withholds, timers, streams and events,
// and its checks of the plugin's thread rules and of the order of lifecycle calls.
#include <gtest/gtest-spi.h>

#include <clap/ext/latency.h>
#include <clap/ext/timer-support.h>

#include <cstring>
#include <thread>

#include "fixture.h"

using namespace oeqtest;

// Each load path must also leave its reason in the error string, not just return null. A missing
// file cannot load. A shared library without the clap_entry symbol is rejected. An entry with its
// version lowered to 0.9.0 is refused as incompatible. An unknown plugin id gives no instance.
TEST(Harness, LoadFailuresAreReported) {
    std::string error;
    EXPECT_EQ(oeqhost::Library::open("/nonexistent/x.clap", &error), nullptr);
    EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
    EXPECT_EQ(oeqhost::Library::open("libm.so.6", &error), nullptr);
    EXPECT_NE(error.find("no clap_entry"), std::string::npos) << error;
    // The entry is copied, so its version can be changed without touching the loaded library's own
    // entry.
    clap_plugin_entry old = *lib().entry();
    old.clap_version = {0, 9, 0};
    EXPECT_EQ(oeqhost::Library::wrap(&old, "", &error), nullptr);
    EXPECT_NE(error.find("incompatible"), std::string::npos) << error;
    EXPECT_EQ(oeqhost::Instance::create(lib(), "com.example.none", {}, &error), nullptr);
}

TEST(Harness, HostExtensionsAndTimers) {
    // The same checks run twice, once with the timer and params extensions offered and once
    // withheld, so every expectation is tested both ways.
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
        // Three queries were made above (params, timer support and "clap.log"), so the count shows
        // that queries answered with null are recorded too.
        EXPECT_EQ(in->extensionQueries.size(), 3u);
        // Only the offering pass can go on to use the timers.
        if (!ts) continue;
        clap_id a, b;
        ASSERT_TRUE(ts->register_timer(h, 33, &a));
        ASSERT_TRUE(ts->register_timer(h, 10, &b));
        // Two registrations must get distinct ids, or unregistering one would remove the other.
        EXPECT_NE(a, b);
        ASSERT_EQ(in->timers.size(), 2u);
        EXPECT_EQ(in->timers[0].periodMs, 33u);
        // The first unregister of a succeeds and the second is refused, so a stale id removes
        // nothing and only b is left.
        EXPECT_TRUE(ts->unregister_timer(h, a));
        EXPECT_FALSE(ts->unregister_timer(h, a));
        EXPECT_EQ(in->timers.size(), 1u);
        // One timer remains, so one tick is reported.
        EXPECT_EQ(in->tickTimers(), 1) << "one tick per registered timer";
    }
}

TEST(Harness, StreamOptions) {
    oeqhost::IStream is("abcdefgh");
    is.chunk = 3;
    is.failAt = 5;
    char buf[16];
    // Reading "abcdefgh" with chunk 3 and failAt 5 gives 3 bytes ("abc"), then 2 ("de", stopping
    // at byte 5), then -1 for the failure.
    EXPECT_EQ(is.stream()->read(is.stream(), buf, 16), 3);
    EXPECT_EQ(is.stream()->read(is.stream(), buf, 16), 2);
    EXPECT_EQ(is.stream()->read(is.stream(), buf, 16), -1);
    oeqhost::IStream all("xyz");
    // Without options a read takes all 3 bytes at once, and the next read returns 0 at the end.
    EXPECT_EQ(all.stream()->read(all.stream(), buf, 16), 3);
    EXPECT_EQ(all.stream()->read(all.stream(), buf, 16), 0);

    oeqhost::OStream os;
    os.failAfter = 4;
    // With failAfter 4, the 6-byte write is cut to 4 and the next write fails. data keeps only
    // "abcd", while writes counts both attempts.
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
    // Packed tightly, the second event would start at offset 20, which is not a multiple of 8, so
    // this check proves the list pads before it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v) % 8, 0u);
    EXPECT_EQ(v->value, 0.25);
    EXPECT_EQ(v->header.time, 7u);
    // Index 2 is past the two pushed events, so get returns null.
    EXPECT_EQ(in.list()->get(in.list(), 2), nullptr);

    oeqhost::OutputEvents out;
    EXPECT_TRUE(out.list()->try_push(out.list(), &g.header));
    // With refuse set, try_push fails. attempts counts both pushes, but size counts only the
    // accepted one.
    out.refuse = true;
    EXPECT_FALSE(out.list()->try_push(out.list(), &g.header));
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out.attempts, 2u);
}

TEST(Harness, ProcessRecordLayouts) {
    // Input port 1 has only 64-bit buffers, input port 2 has no buffers at all, and the output
    // port has both widths. frames_count follows framesCount and later resize.
    oeqhost::Process p({{1, oeqhost::Width::F64}, {2, oeqhost::Width::None}},
                       {{2, oeqhost::Width::Both}}, 32);
    p.framesCount = 16;
    p.nullOutEvents = true;
    const clap_process* r = p.record();
    EXPECT_EQ(r->frames_count, 16u);
    EXPECT_EQ(r->audio_inputs_count, 2u);
    // An F64-only port leaves data32 null, while data64 points at the harness's own buffers.
    EXPECT_EQ(r->audio_inputs[0].data32, nullptr);
    EXPECT_EQ(r->audio_inputs[0].data64[0], p.in64(0, 0));
    EXPECT_EQ(r->audio_inputs[1].data32, nullptr);
    // A None port has both pointers null yet still reports its two channels, a layout the plugin
    // must cope with.
    EXPECT_EQ(r->audio_inputs[1].data64, nullptr);
    EXPECT_EQ(r->audio_inputs[1].channel_count, 2u);
    EXPECT_EQ(r->audio_outputs[0].data32[1], p.out(0, 1));
    EXPECT_EQ(r->audio_outputs[0].data64[1], p.out64(0, 1));
    // nullOutEvents removes only the output event list; the input list is still passed.
    EXPECT_EQ(r->out_events, nullptr);
    EXPECT_NE(r->in_events, nullptr);
    p.resize(64);
    EXPECT_EQ(p.record()->frames_count, 64u);
}

// ---------------------------------------------------------------- the host's checks

namespace {
// Options that record violations without failing the test, to look at them.
oeqhost::HostOptions recording(bool allowMisuse = false) {
    oeqhost::HostOptions o;
    // With allowMisuse true, out-of-order calls go through to the plugin and are not recorded, as
    // MisuseOnPurposeReachesThePlugin shows.
    o.allowMisuse = allowMisuse;
    o.onViolation = [](const std::string&) {};
    return o;
}

// A plugin that breaks a thread rule on purpose, to show the host notices: its
// process asks for a parameter flush, which CLAP never allows from the audio thread.
// Its activate reports a latency change, which is allowed there.
namespace rogue {
// The lambdas below become plain function pointers and cannot capture, so create_plugin stores the
// host here for them to use.
const clap_host* host = nullptr;
// These are static, so the pointers handed to the host stay valid after make returns.
clap_plugin_descriptor desc{};
clap_plugin plugin{};
clap_plugin_factory factory{};
clap_plugin_entry entry{};

void requestFlush() {
    auto hp = static_cast<const clap_host_params*>(host->get_extension(host, CLAP_EXT_PARAMS));
    hp->request_flush(host);
}

const clap_plugin_entry* make() {
    desc.clap_version = CLAP_VERSION;
    desc.id = "test.rogue";
    // The descriptor strings are empty but not null, and the feature list holds only its null
    // terminator.
    desc.name = desc.vendor = desc.url = desc.manual_url = desc.support_url = "";
    desc.version = desc.description = "";
    static const char* features[] = {nullptr};
    desc.features = features;
    plugin.desc = &desc;
    plugin.init = [](const clap_plugin*) { return true; };
    plugin.destroy = [](const clap_plugin*) {};
    plugin.activate = [](const clap_plugin*, double, uint32_t, uint32_t) {
        auto lat =
            static_cast<const clap_host_latency*>(host->get_extension(host, CLAP_EXT_LATENCY));
        lat->changed(host);
        return true;
    };
    plugin.deactivate = [](const clap_plugin*) {};
    plugin.start_processing = [](const clap_plugin*) { return true; };
    plugin.stop_processing = [](const clap_plugin*) {};
    plugin.reset = [](const clap_plugin*) {};
    plugin.process = [](const clap_plugin*, const clap_process*) {
        requestFlush();
        return clap_process_status(CLAP_PROCESS_CONTINUE);
    };
    plugin.get_extension = [](const clap_plugin*, const char*) -> const void* { return nullptr; };
    plugin.on_main_thread = [](const clap_plugin*) {};
    // The factory lists exactly one descriptor, at index 0. create_plugin ignores the requested
    // id, so creating with a null id still returns this plugin.
    factory.get_plugin_count = [](const clap_plugin_factory*) { return 1u; };
    factory.get_plugin_descriptor = [](const clap_plugin_factory*,
                                       uint32_t i) -> const clap_plugin_descriptor* {
        return i == 0 ? &desc : nullptr;
    };
    factory.create_plugin = [](const clap_plugin_factory*, const clap_host* h, const char*) {
        host = h;
        return static_cast<const clap_plugin*>(&plugin);
    };
    entry.clap_version = CLAP_VERSION;
    entry.init = [](const char*) { return true; };
    entry.deinit = [] {};
    entry.get_factory = [](const char* id) -> const void* {
        return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
    };
    return &entry;
}
} // namespace rogue
} // namespace

// Host services with a [main-thread] rule, called from another thread, are flagged;
// the [thread-safe] ones are not. So are a full rescan and a latency change while active.
TEST(HostChecks, HostServicesFromAForbiddenThreadAreFlagged) {
    auto in = oeqhost::Instance::create(lib(), PLUGIN_ID, recording());
    ASSERT_TRUE(in);
    const clap_host* h = in->host();
    auto hp = static_cast<const clap_host_params*>(h->get_extension(h, CLAP_EXT_PARAMS));
    auto ts =
        static_cast<const clap_host_timer_support*>(h->get_extension(h, CLAP_EXT_TIMER_SUPPORT));
    auto lat = static_cast<const clap_host_latency*>(h->get_extension(h, CLAP_EXT_LATENCY));
    ASSERT_TRUE(hp && ts && lat);
    // The timer id starts as CLAP_INVALID_ID, so unregister_timer gets a defined value even if
    // registration fails.
    auto callAll = [&] {
        clap_id t = CLAP_INVALID_ID;
        ts->register_timer(h, 20, &t);
        ts->unregister_timer(h, t);
        hp->rescan(h, CLAP_PARAM_RESCAN_VALUES);
        hp->clear(h, 3, CLAP_PARAM_CLEAR_ALL);
        lat->changed(h);
        hp->request_flush(h);
        h->request_callback(h);
        h->request_restart(h);
        h->request_process(h);
    };
    // On the thread that created the instance, none of these calls is flagged.
    callAll();
    EXPECT_TRUE(in->violations().empty());

    // On a fresh thread, only the five main-thread services are reported, in call order.
    // request_flush and the three request_ calls on the host are absent.
    std::thread(callAll).join();
    const std::vector<std::string> want{
        "clap_host_timer_support.register_timer called off the main thread",
        "clap_host_timer_support.unregister_timer called off the main thread",
        "clap_host_params.rescan called off the main thread",
        "clap_host_params.clear called off the main thread",
        "clap_host_latency.changed called off the main thread"};
    EXPECT_EQ(in->violations(), want);
    // Each of the two runs of callAll asked for one flush, so the count is 2.
    EXPECT_EQ(in->flushRequests, 2u) << "a flagged call is still served";

    in->clearViolations();
    ASSERT_TRUE(in->activate(48000, 1, 64));
    // While active, a values-only rescan passes. A full rescan and a latency change each add one
    // violation, so the total is 2.
    hp->rescan(h, CLAP_PARAM_RESCAN_VALUES);
    EXPECT_TRUE(in->violations().empty());
    hp->rescan(h, CLAP_PARAM_RESCAN_ALL);
    lat->changed(h);
    EXPECT_EQ(in->violations().size(), 2u);
}

TEST(HostChecks, FlushRequestFromTheAudioThreadIsFlagged) {
    auto rogueLib = oeqhost::Library::wrap(rogue::make());
    ASSERT_TRUE(rogueLib);
    std::vector<std::string> seen;
    oeqhost::HostOptions o;
    o.onViolation = [&seen](const std::string& what) { seen.push_back(what); };
    // The plugin id is null, which the rogue factory ignores.
    auto in = oeqhost::Instance::create(*rogueLib, nullptr, o);
    ASSERT_TRUE(in);
    ASSERT_TRUE(in->activate(48000, 1, 64));
    EXPECT_EQ(in->latencyChanges, 1u);
    EXPECT_TRUE(seen.empty()) << "a latency change inside activate is allowed";
    ASSERT_TRUE(in->start());
    // One stereo input port and one stereo output port, 64 frames. The flush request inside
    // process is the only violation, and both the handler and the instance's list see it.
    oeqhost::Process p({{2}}, {{2}}, 64);
    EXPECT_EQ(in->process(p), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(seen,
              std::vector<std::string>{"clap_host_params.request_flush from the audio thread"});
    EXPECT_EQ(in->violations(), seen);
}

// Each call out of CLAP's order is refused before it reaches the plugin, and recorded.
TEST(HostChecks, CallsOutOfOrderAreRefused) {
    auto in = oeqhost::Instance::create(lib(), PLUGIN_ID, recording());
    ASSERT_TRUE(in);
    oeqhost::Process p({{2}}, {{2}}, 64);
    uint32_t seed = 1;
    fillNoise(p, &seed);
    size_t count = 0;
    // refused checks that each refused call added exactly one violation and that the newest one
    // names the call; count is the expected running total.
    auto refused = [&](const char* what) {
        auto v = in->violations();
        ASSERT_EQ(v.size(), ++count) << what;
        EXPECT_NE(v.back().find(what), std::string::npos) << v.back();
    };
    // The outputs are preset to 7, so an untouched buffer, like steadyTime staying 0, shows the
    // plugin never ran.
    p.clearOutputs(7.f);
    EXPECT_EQ(in->process(p), CLAP_PROCESS_ERROR);
    refused("process: not active");
    EXPECT_EQ(p.out(0, 0)[0], 7.f) << "the plugin never saw the call";
    EXPECT_EQ(p.steadyTime, 0);
    EXPECT_FALSE(in->start());
    refused("start_processing: not active");
    in->reset();
    refused("reset: not active");
    in->deactivate();
    refused("deactivate: not active");

    ASSERT_TRUE(in->activate(48000, 1, 64));
    // A second activate at another rate is refused, and the instance stays active.
    EXPECT_FALSE(in->activate(44100, 1, 64));
    refused("activate: already active");
    EXPECT_TRUE(in->isActive());
    // The instance is active but not started, so process is still refused.
    EXPECT_EQ(in->process(p), CLAP_PROCESS_ERROR);
    refused("process: not processing");
    in->stop();
    refused("stop_processing: not processing");

    ASSERT_TRUE(in->start());
    EXPECT_FALSE(in->start());
    refused("start_processing: already processing");
    // Once started, process reaches the plugin, and its output replaces the 7s.
    EXPECT_EQ(in->process(p), CLAP_PROCESS_CONTINUE);
    EXPECT_NE(p.out(0, 0)[0], 7.f);
    EXPECT_EQ(in->violations().size(), count) << "calls in order are not flagged";

    // activate is called from another thread while already active, and the thread rule is the one
    // the message names.
    std::thread([&] { EXPECT_FALSE(in->activate(48000, 1, 64)); }).join();
    refused("activate off the main thread");
    // The destructor stops and deactivates before destroying: no violation either.
}

// With misuse allowed the same calls reach the plugin (whose own defences answer
// them), and nothing is recorded.
TEST(HostChecks, MisuseOnPurposeReachesThePlugin) {
    auto in = oeqhost::Instance::create(lib(), PLUGIN_ID, recording(true));
    ASSERT_TRUE(in);
    oeqhost::Process p({{2}}, {{2}}, 64);
    p.clearOutputs(7.f);
    // With misuse allowed, process on an inactive instance reaches the plugin, and steadyTime
    // advances by the 64 frames.
    EXPECT_EQ(in->process(p), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(p.out(0, 0)[0], 0.f) << "an inactive plugin writes silence";
    EXPECT_EQ(p.steadyTime, 64);
    ASSERT_TRUE(in->activate(48000, 1, 64));
    // The second activate is let through; its result is not checked.
    in->activate(48000, 1, 64);
    EXPECT_TRUE(in->isActive());
    EXPECT_EQ(in->process(p), CLAP_PROCESS_CONTINUE) << "processing without start";
    EXPECT_TRUE(in->violations().empty());

    // The switch on the instance turns the checks back on.
    in->allowMisuse(false);
    // The instance is active but not started, so once checks are back on, process is refused and
    // recorded once.
    EXPECT_EQ(in->process(p), CLAP_PROCESS_ERROR);
    EXPECT_EQ(in->violations().size(), 1u);
}

// The test fixture turns a violation into a failure of the running test.
TEST(HostChecks, FixtureFailsTheTestOnAViolation) {
    // makeInstance's default options turn the first refused call into a non-fatal failure. This
    // macro catches that failure and matches its message.
    EXPECT_NONFATAL_FAILURE(
        {
            auto in = makeInstance();
            oeqhost::Process p({{2}}, {{2}}, 16);
            in->process(p);
        },
        "host check: refused process: not active");
}
