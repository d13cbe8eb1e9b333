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

// Least room of the tap in frames (0.34 s at 48 kHz).
constexpr uint32_t TAP_FRAMES = 1u << 14;
// Room of the tap at a host rate: the analyser's window there and a quarter second of
// frames beside it (a slow host timer's worth), rounded up to a power of two by the
// tap: 32768 frames (256 kB) at 44.1 and 48 kHz, 262144 at 768 kHz.
uint32_t tapFrames(double rate);
// [main-thread, not processing] At activation: a tap made for another rate that is
// too small for this one is made again (an editor showing the analyser hands the new
// one to the audio thread at its next tick).
void tapPrepare(Plugin* pl);

// [audio-thread] After the input copy: begins the block in the live tap with the
// input's mono sum (r null for a mono input) and answers the tap, or null when no
// editor shows the analyser or the tap is full (then nothing is copied).
oeq::TapRing* tapInput(Plugin* pl, const float* l, const float* r, uint32_t frames);
// [audio-thread] After the output level: the block's output mono sum (r null in mono),
// published together with its input. Nothing when tap is null.
void tapOutput(oeq::TapRing* tap, const float* l, const float* r, uint32_t frames);

// [main-thread] The editor's readTap hook. With on, makes the tap (the first time,
// sized for the host rate) and hands it to the audio thread, dropping what an earlier
// period left in it; then moves up to max of the oldest frames into in and out and
// sets rate to the host rate, and gap (when given) when frames were lost before them.
// With on false, takes the tap from the audio thread. Answers the frames moved.
size_t readTap(Plugin* pl, bool on, float* in, float* out, size_t max, double& rate,
               bool* gap = nullptr);
// [main-thread] Takes the tap from the audio thread (the editor closes).
void tapOff(Plugin* pl);
