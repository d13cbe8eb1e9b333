// The channel's inner loop at the internal rate, for one run of host samples over which
// no coefficient changes: half-band interpolation, the six sections, half-band
// decimation. Builds of the same code for several instruction sets, picked at run time:
// baseline x86-64 (SSE2), AVX2 with FMA, and AVX-512.
#pragma once

#include "dsp/biquad.h"

namespace oeq {

// Longest run of host samples handed to a kernel at once (sizes its stack buffers):
// long enough that filling and draining the section pipeline (8 steps) costs little.
constexpr int SEG_MAX = 256;

// The half-band filters' delay lines are plain arrays in time order, oldest first, so a
// window of 64 values is one contiguous read. New values are appended; when a line is
// full, its last LINE_KEEP values move to the front. All three lines of a channel (the
// interpolator's host inputs, the decimator's first and second internal samples of each
// pair) advance by one entry per host sample, so they share one fill count.
constexpr int LINE_KEEP = 63;                     // values a window reaches back
constexpr int LINE_CAP = LINE_KEEP + 2 * SEG_MAX; // entries per line

// Everything a kernel reads and advances. The sections stay in the channel's Biquad
// records (coefficients and direct form I state); the kernel copies them into SIMD
// lanes for the run and writes the state back.
struct SegmentState {
    Biquad* bq;          // the four sections run in series: low, mid 1..3
    Biquad* hi;          // the two high sections, both fed with the output of bq[3]
    const double* hFold; // half-band taps h[0], h[2], ..., h[62] (32 values)
    double hCentre;      // h[63]; every other odd tap is zero
    double* up;          // interpolator line: host inputs (LINE_CAP)
    double* even;        // decimator line: the first internal sample of each pair
    double* odd;         // decimator line: the second internal sample of each pair
    int* fill;           // entries in use in each line, LINE_KEEP..LINE_CAP
    int factor;          // 1 or 2 internal samples per host sample
};

// Room for n more entries in each of s's lines: when they would not fit, the last
// LINE_KEEP values of each line move to its front. Called before every run at twice the
// host rate, before its input is written at s.up + *s.fill.
void makeRoom(const SegmentState& s, int n);

// x: n host samples (finite); fade: the high-band crossfade position per host sample (when
// its first and last are equal and 0 or 1, only those two are read); wet: the n filtered
// host samples. n is 1..SEG_MAX. At twice the host rate the lines
// must have room for n (makeRoom), and x may already be in place at s.up + *s.fill.
using SegmentKernel = void (*)(const SegmentState& s, const double* x, const double* fade,
                               double* wet, int n);

// Both channels of a stereo pair in one run, in the lanes of the same vectors: l and r
// are the channels' states, xl and xr their inputs, wl and wr their outputs. Both run the
// coefficients of l's sections (the channels are in step); r's own are not read. Each
// channel's output is bit for bit what the single-channel kernel of the same level gives.
using PairKernel = void (*)(const SegmentState& l, const SegmentState& r, const double* xl,
                            const double* xr, const double* fade, double* wl, double* wr, int n);

// The three stages of a run one by one, so that a batch of host samples is interpolated
// and decimated whole while its sections run in several runs between coefficient
// changes. Each gives the same bits as the same stage inside a segment kernel.
// Interpolator: the n host samples x (or already in place at s.up + *s.fill, where they
// are appended) into the even and odd internal-rate phases ue[0..n) and uo[0..n); the
// lines must have room (makeRoom).
using Interpolator = void (*)(const SegmentState& s, const double* x, double* ue, double* uo,
                              int n);
// ChainKernel: the sections of `channels` channels (1 or 2, as asked of chainKernel) over
// a run of n host samples, with the coefficients of coef's sections; st[c] is channel
// c's state. At the host rate in0[c] is channel c's input and wet[c] its output; at twice
// the rate in0[c] and in1[c] are its interpolated phases and the outputs go to the
// decimator's lines at entry *fill + at (the run starts `at` samples into the batch).
// fade as for a segment kernel.
using ChainKernel = void (*)(const SegmentState& coef, const SegmentState* const* st,
                             const double* const* in0, const double* const* in1, const double* fade,
                             double* const* wet, int at, int n);
// Decimator: the n pairs the chain appended to s's lines into wet[0..n); advances
// *s.fill by n.
using Decimator = void (*)(const SegmentState& s, double* wet, int n);

// A channel's edges: dst[k] = src[k] for k < n, in double precision with a non-finite
// sample (NaN, +/-inf) as 0, and back to single precision.
using InputConverter = void (*)(const float* src, double* dst, int n);
using OutputConverter = void (*)(const double* src, float* dst, int n);

// Builds by level: 0 baseline x86-64 (SSE2), 1 AVX2 with FMA, 2 AVX-512 (F and VL: the
// products 8 wide, the sections with 32 registers). Asking for more than the CPU has
// gives the widest it has. The environment variable OEQ_KERNEL (0, 1 or 2), read by
// widestKernel on every call, lowers that limit for the whole process.
SegmentKernel segmentKernel(int level);
PairKernel pairKernel(int level);
ChainKernel chainKernel(int level, int channels);
Interpolator interpolator(int level);
Decimator decimator(int level);
InputConverter inputConverter(int level);
OutputConverter outputConverter(int level);
int widestKernel();

} // namespace oeq
