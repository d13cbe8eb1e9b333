// Shared helpers of the plugin tests: the plugin under test (the built OrvelEQ.clap
// loaded with dlopen, or the entry linked into the test for the in-process tests),
// instances, and the usual blocks of audio and events.
#pragma once

#include <gtest/gtest.h>

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/host.h"

namespace oeqtest {

constexpr const char* PLUGIN_ID = "com.corvane.orvel-eq";

// The library under test, opened once per test process.
oeqhost::Library& lib();

// Options whose violations (a host service called from a forbidden thread, a call out
// of CLAP's order) each fail the running test, where they happen.
inline oeqhost::HostOptions checked(oeqhost::HostOptions o = {}) {
    if (!o.onViolation)
        o.onViolation = [](const std::string& what) { ADD_FAILURE() << "host check: " << what; };
    return o;
}

// Options for a test of the plugin's defences: calls out of CLAP's order reach it.
inline oeqhost::HostOptions misuse() {
    oeqhost::HostOptions o;
    o.allowMisuse = true;
    return o;
}

inline std::unique_ptr<oeqhost::Instance> makeInstance(oeqhost::HostOptions o = {}) {
    o = checked(std::move(o));
    std::string error;
    auto inst = oeqhost::Instance::create(lib(), PLUGIN_ID, o, &error);
    EXPECT_TRUE(inst) << error;
    return inst;
}

inline const clap_plugin_params* params(const oeqhost::Instance& in) {
    return in.ext<clap_plugin_params>(CLAP_EXT_PARAMS);
}

inline double value(const oeqhost::Instance& in, clap_id id) {
    double v = -12345;
    EXPECT_TRUE(in.paramValue(id, &v));
    return v;
}

// Sets parameter values the way a host does outside processing: through flush.
inline void setByFlush(oeqhost::Instance& in, clap_id id, double v) {
    oeqhost::InputEvents ev;
    ev.pushParam(id, v);
    oeqhost::OutputEvents out;
    EXPECT_TRUE(in.flushParams(ev, out));
}

// Fills every channel of every input port with a deterministic noise-like signal
// (a linear congruential generator), amplitude `amp`, continuing from `seed`.
inline void fillNoise(oeqhost::Process& p, uint32_t* seed, float amp = 0.5f) {
    for (uint32_t port = 0; port < p.inputs().size(); ++port) {
        for (uint32_t c = 0; c < p.inputs()[port].channel_count; ++c) {
            for (uint32_t f = 0; f < p.frames(); ++f) {
                *seed = *seed * 1664525u + 1013904223u;
                float x = amp * (float(*seed >> 8) / float(1 << 24) * 2.f - 1.f);
                if (p.inputs()[port].data32) p.in(port, c)[f] = x;
                if (p.inputs()[port].data64) p.in64(port, c)[f] = x;
            }
        }
    }
}

} // namespace oeqtest
