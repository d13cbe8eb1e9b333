/*
 * Builds one plugin instance on first call, from the entry record linked into the fuzzer and
 * through the project's host library, and offers two checks that each target runs after feeding
 * its input. fixture() wraps the entry, creates the first plugin the factory offers, fetches its
 * params and state extensions, and activates and starts it at 48000 Hz with blocks of 1 to BLOCK
 * frames. checkParams and checkAudio then act on that same live instance, so what one input leaves
 * in the plugin carries into the next run.
 */
#include "fuzz/plugin_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" const clap_plugin_entry clap_entry;

namespace oeqfuzz {
namespace {

constexpr uint32_t BLOCK = 64; // frames per checking block

[[noreturn]] void die(const char* what, unsigned id, double v) {
    std::fprintf(stderr, "fuzz check failed: %s (parameter %u, value %.17g)\n", what, id, v);
    std::abort();
}

} // namespace

Fixture& fixture() {
    static Fixture f;
    // Set only after every step has succeeded, because each failure aborts, so a later call
    // returns the finished instance.
    if (f.plugin) return f;
    std::string err;
    f.lib = oeqhost::Library::wrap(&clap_entry, "fuzz", &err);
    oeqhost::HostOptions checks; // a rule break the host notices is a finding too
    checks.onViolation = [](const std::string& what) {
        std::fprintf(stderr, "host check failed: %s\n", what.c_str());
        std::abort();
    };
    // A null plugin id makes create take the factory's first descriptor.
    if (f.lib) f.inst = oeqhost::Instance::create(*f.lib, nullptr, checks, &err);
    if (!f.inst) {
        std::fprintf(stderr, "cannot create the plugin: %s\n", err.c_str());
        std::abort();
    }
    f.plugin = f.inst->plugin();
    f.params = f.inst->ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    f.state = f.inst->ext<clap_plugin_state>(CLAP_EXT_STATE);
    // checkAudio always processes exactly BLOCK frames, which is the maximum given here.
    if (!f.params || !f.state || !f.inst->activate(48000, 1, BLOCK) || !f.inst->start()) {
        std::fprintf(stderr, "the plugin lacks params/state or does not activate\n");
        std::abort();
    }
    return f;
}

void checkParams(const Fixture& f) {
    uint32_t n = f.params->count(f.plugin);
    for (uint32_t i = 0; i < n; ++i) {
        clap_param_info info;
        // get_info takes an index and get_value takes the id that info reports; the two differ
        // whenever ids are not 0 to n-1.
        if (!f.params->get_info(f.plugin, i, &info)) die("get_info failed", i, 0);
        double v = 0;
        if (!f.params->get_value(f.plugin, info.id, &v)) die("get_value failed", i, 0);
        if (!std::isfinite(v)) die("value not finite", i, v);
        if (v < info.min_value || v > info.max_value) die("value outside its range", i, v);
    }
}

void checkAudio(Fixture& f) {
    // Static, so the buffers are allocated once; phase carries on across calls, so the signal
    // stays continuous from one block to the next.
    static oeqhost::Process p({{2, oeqhost::Width::F32}}, {{2, oeqhost::Width::F32}}, BLOCK);
    static uint32_t phase = 0;
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < BLOCK; ++i)
            p.in(0, c)[i] = float(0.5 * std::sin(0.05 * (phase + i) + c)); // about 380 Hz
    phase += BLOCK;
    p.framesCount = BLOCK;
    f.inst->process(p);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < BLOCK; ++i)
            if (!std::isfinite(p.out(0, c)[i])) die("output sample not finite", c, p.out(0, c)[i]);
}

} // namespace oeqfuzz
