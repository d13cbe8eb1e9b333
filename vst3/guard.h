// Nothing thrown inside the bridge may reach the host: a VST3 host is C++ of another
// build, and an exception crossing into it (a failed allocation above all) ends the
// host's process. Every entry point that can throw is one function-try-block whose
// handler answers the interface's failure result, the way the CLAP side answers false
// or a null pointer:
//
//     tresult Bridge::setActive(TBool state) try {
//         ...
//     } catch (...) {
//         return failure();
//     }
#pragma once

#include <new>

#include "vst3/sdk.h"

namespace oeqvst {

// The result for the exception being handled: kOutOfMemory for a failed allocation,
// kResultFalse for anything else. Only inside a catch handler.
inline tresult failure() noexcept {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return Steinberg::kOutOfMemory;
    } catch (...) {
        return kResultFalse;
    }
}

} // namespace oeqvst
