// The editor's spectrum analyser and the audio thread: while an editor shows the
// analyser, each processed block's mono sums of input and output go into the
// instance's tap (dsp/tapring.h), which the editor drains at its timer tick through
// its readTap hook. While no editor shows it, the audio thread loads one null pointer
// per block and copies nothing.
#pragma once

#include <cstddef>
#include <cstdint>

struct Plugin;
namespace oeq {
class TapRing;
}

// Room of the tap in frames: 0.34 s at 48 kHz, 85 ms at 192 kHz, enough for a 33 ms tick
// and small enough (128 kB) to stay in the cache the audio thread writes through.
constexpr uint32_t TAP_FRAMES = 1u << 14;

// [audio-thread] After the input copy: begins the block in the live tap with the
// input's mono sum (r null for a mono input) and answers the tap, or null when no
// editor shows the analyser or the tap is full (then nothing is copied).
oeq::TapRing* tapInput(Plugin* pl, const float* l, const float* r, uint32_t frames);
// [audio-thread] After the output level: the block's output mono sum (r null in mono),
// published together with its input. Nothing when tap is null.
void tapOutput(oeq::TapRing* tap, const float* l, const float* r, uint32_t frames);

// [main-thread] The editor's readTap hook. With on, makes the tap (the first time) and
// hands it to the audio thread, dropping what an earlier period left in it; then moves
// up to max of the oldest frames into in and out and sets rate to the host rate. With
// on false, takes the tap from the audio thread. Answers the frames moved.
size_t readTap(Plugin* pl, bool on, float* in, float* out, size_t max, double& rate);
// [main-thread] Takes the tap from the audio thread (the editor closes).
void tapOff(Plugin* pl);
