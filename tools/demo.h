// The built-in demo signal: a few seconds of stereo music-like material (a four-chord
// pad, a bass line, a kick and hi-hats over a quiet pink-noise bed), so the renderer can
// be tried on a machine without any audio file. Deterministic: the same call always
// gives the same samples.
#pragma once

#include <vector>

namespace oeqtool {

constexpr double DEMO_RATE = 48000;  // Hz
constexpr double DEMO_SECONDS = 8.0; // four chords of two seconds

// Interleaved stereo samples (left, right), peak normalised to -6 dBFS.
std::vector<float> demoSignal(double rate = DEMO_RATE, double seconds = DEMO_SECONDS);

} // namespace oeqtool
