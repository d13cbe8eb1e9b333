// Running the plugin over a whole signal in host-sized blocks.
#pragma once

#include "tools/audiofile.h"
#include "tools/equaliser.h"

#include <cstdint>
#include <functional>
#include <string>

namespace oeqtool {

struct RenderJob {
    int channels = 2;    // 1 or 2
    double rate = 48000; // Hz
    int64_t frames = 0;  // input length in frames (the source may end sooner)
    // Reads up to n interleaved frames; answers how many, 0 at the end.
    std::function<size_t(float*, size_t)> read;
    AudioWriter* out = nullptr;
    uint32_t block = 512;     // frames per process call
    bool keepLatency = false; // false: drop the plugin's first latency() output frames
    bool progress = false;    // a percentage on standard error while rendering
};

struct RenderResult {
    int64_t framesIn = 0;  // frames read from the source
    int64_t framesOut = 0; // frames written
    uint32_t latency = 0;  // samples, as the plugin reported it for the rate
    double peak = 0;       // largest absolute output sample
    int64_t nonFinite = 0; // input samples that were not numbers or infinite, fed as silence
};

// Activates the instance at the job's rate and block size, feeds the source and then
// latency() frames of silence, so that the output has the input's length with its
// delay compensated (or, keeping the delay, the input's length plus the delay), and
// deactivates it again. Input samples that are not finite numbers are fed as silence
// (as the plugin's own input guard treats them) and counted. False with a message on a
// plugin or write failure.
bool render(Equaliser& eq, const RenderJob& job, RenderResult& result, std::string& err);

} // namespace oeqtool
