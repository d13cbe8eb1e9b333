// One plugin instance shared by every run of a fuzz target: the entry record linked
// into the fuzzer (the plugin's own code, instrumented for coverage) driven through
// the project's host library, as a host would drive the loaded object.
#pragma once

#include "host/host.h"

#include <clap/ext/state.h>

namespace oeqfuzz {

struct Fixture {
    std::unique_ptr<oeqhost::Library> lib;
    std::unique_ptr<oeqhost::Instance> inst;
    const clap_plugin* plugin = nullptr;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_state* state = nullptr;
};

// Created on first use; aborts when the plugin cannot be created at all.
Fixture& fixture();

// Aborts (a finding for the fuzzer) unless every parameter value is finite and
// within the range the parameter reports.
void checkParams(const Fixture& f);

// Runs one short block of a fixed signal through the active instance and aborts
// unless every output sample is finite.
void checkAudio(Fixture& f);

} // namespace oeqfuzz
