// Shared helpers of the bridge tests: the module under test (the built bundle opened
// with dlopen, or the bridge linked into the test for the in-process tests) and the
// usual blocks.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "host/vst3/vst3host.h"

namespace oeqvsttest {

namespace Vst = Steinberg::Vst;
using Steinberg::int32;
using Steinberg::kResultOk;
using Steinberg::tresult;
using Steinberg::uint32;

// The module under test, opened once per test process.
oeqvsthost::Module& module();

// A component whose handler fails the running test on a violation (a restart from
// inside a state load); `context` goes to initialize.
inline std::unique_ptr<oeqvsthost::Plugin> makePlugin(Steinberg::FUnknown* context = nullptr) {
    std::string error;
    auto p = oeqvsthost::Plugin::create(module(), &error, context);
    EXPECT_TRUE(p) << error;
    if (p)
        p->handler.onViolation = [](const std::string& w) { ADD_FAILURE() << "host check: " << w; };
    return p;
}

// The class id the plugin's CLAP id gives (see vst3/classid.h): uuid5 of the DNS
// namespace and "com.corvane.orvel-eq", in GUID byte order. It must never change.
constexpr unsigned char CLASS_ID[16] = {0xEF, 0xE7, 0x9F, 0xBC, 0x50, 0xCF, 0x41, 0x52,
                                        0x87, 0x3E, 0x42, 0xE4, 0x55, 0x36, 0xBE, 0x3A};

// Parameter ids of the tests.
constexpr Vst::ParamID LOW_FREQ = 1, EQ_ON = 13, RANGE = 14, OUTPUT = 15;

// Normalised value of an output level in dB (range -24..24).
inline double outputNorm(double db) {
    return (db + 24) / 48;
}

} // namespace oeqvsttest
