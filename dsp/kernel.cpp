// The channel's inner loop over one run of host samples (see kernel.h). Written once with
// GCC vector types and compiled for three instruction sets; the file is built with
// -ffp-contract=fast (CMakeLists.txt) so the AVX2 and AVX-512 builds fuse a * b + c into
// FMA, while the baseline build computes the same sums unfused. Every addition here has
// at most one product as an operand (a sum of products starts from zero: 0 + a * b), so
// which product fuses is fixed by the source, not chosen by the compiler differently in
// different surroundings: a statement gives the same bits on every path that runs it.
#include "dsp/kernel.h"

#include <cstdlib>
#include <utility>

namespace oeq {

namespace {

typedef double v8d __attribute__((vector_size(64)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v2d __attribute__((vector_size(16)));
typedef long long v4l __attribute__((vector_size(32)));
typedef long long v2l __attribute__((vector_size(16)));
typedef long long v8l __attribute__((vector_size(64)));

#define OEQ_INLINE inline __attribute__((always_inline))
// The instruction sets of the wide builds (the baseline is the compiler's default).
#define OEQ_AVX2 __attribute__((target("avx2,fma")))
#define OEQ_AVX512 __attribute__((target("avx512f,avx512vl,avx2,fma")))

// Unaligned vector loads and stores.
template <class V, class T> OEQ_INLINE V loadv(const T* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V, class T> OEQ_INLINE void storev(T* p, V v) {
    __builtin_memcpy(p, &v, sizeof v);
}
OEQ_INLINE v4d load4(const double* p) {
    return loadv<v4d>(p);
}

// The half-band products: for each window w + i of 64 values (time order, oldest first),
// the sum of h[2m] w[i + m], m = 0..63, with the even taps h[2m] symmetric
// (h[2m] = h[126 - 2m]). Each build has its own form and its own order of summation;
// within a build a window's value never depends on the run it is part of or on whether
// it was computed alone. Taps<L> is the form of build level L; each(w, n, put) calls
// put(i, v) for i = 0..n-1, with v the product of window w + i, either a vector of W
// consecutive windows' values (put(i, v) covers i..i + W - 1) or a lone double.
template <int L> struct Taps;

OEQ_INLINE v4d reversed(v4d v) {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

// The baseline (SSE2, where a 4-wide vector is two registers): one window at a time,
// folded first: sum h[2m] (w[m] + w[63 - m]), m = 0..31, half the multiplies. Folding
// pairs the same two values whichever end of the window is the newest. group() finishes
// four consecutive windows with a transposing reduction that adds the lanes of each in
// the same order as dot().
template <> struct Taps<0> {
    static constexpr int W = 4;
    using V = v4d;
    const double* h;
    explicit OEQ_INLINE Taps(const double* fold) : h(fold) {}
    OEQ_INLINE v4d lanes(const double* w) const {
        v4d a0 = {0, 0, 0, 0}, a1 = a0;
#pragma GCC unroll 4
        for (int i = 0; i < 32; i += 8) {
            a0 += load4(h + i) * (load4(w + i) + reversed(load4(w + 60 - i)));
            a1 += load4(h + i + 4) * (load4(w + i + 4) + reversed(load4(w + 56 - i)));
        }
        return a0 + a1;
    }
    OEQ_INLINE double dot(const double* w) const {
        const v4d s = lanes(w);
        const v2d r = __builtin_shufflevector(s, s, 0, 1) + __builtin_shufflevector(s, s, 2, 3);
        return r[0] + r[1];
    }
    OEQ_INLINE v4d group(const double* w) const {
        const v4d a0 = lanes(w), a1 = lanes(w + 1), a2 = lanes(w + 2), a3 = lanes(w + 3);
        const v4d t01 = __builtin_shufflevector(a0, a1, 0, 1, 4, 5) +
                        __builtin_shufflevector(a0, a1, 2, 3, 6, 7);
        const v4d t23 = __builtin_shufflevector(a2, a3, 0, 1, 4, 5) +
                        __builtin_shufflevector(a2, a3, 2, 3, 6, 7);
        return __builtin_shufflevector(t01, t23, 0, 2, 4, 6) +
               __builtin_shufflevector(t01, t23, 1, 3, 5, 7);
    }
    template <class Put> OEQ_INLINE void each(const double* w, int n, Put&& put) const {
        int i = 0;
        for (; i + W <= n; i += W) {
            // Consecutive groups read overlapping windows; left to itself the compiler
            // keeps every vector for the next group, runs out of registers and spills
            // them. An opaque address makes each group load its own.
            const double* wi = w + i;
            __asm__("" : "+r"(wi));
            put(i, group(wi));
        }
        for (; i < n; ++i) put(i, dot(w + i));
    }
};

// Keeps v in a register from here on: the compiler may no longer read it again from
// memory. Clang checks the constraint before inlining into a wide build, where a 256- or
// 512-bit register is not yet allowed, and rejects it; there the hint is left out.
template <class V> OEQ_INLINE void inRegister(V& v) {
#ifdef __clang__
    (void)v;
#else
    if constexpr (sizeof(V) == 64)
        __asm__("" : "+v"(v));
    else
        __asm__("" : "+x"(v));
#endif
}

// The AVX-512 build: W consecutive windows in the lanes of one
// vector, so no lane ever needs adding to another. The vector of values w[j .. j + W - 1]
// meets tap m of the window starting j - m: loaded once, it serves every group of W
// windows in flight, and the taps come from memory as broadcasts. Twice the multiplies
// of the folded form, but about a third of the loads and no shuffles. Each window is two
// partial sums, over even and over odd m, each in increasing m, added at the end; a lone
// window (dot) sums in that same order.
template <class T> struct Outer {
    using V = T;
    static constexpr int W = sizeof(V) / sizeof(double);
    const double* fold; // h[0], h[2], ..., h[62]: tap m is fold[m] or fold[63 - m]
    explicit OEQ_INLINE Outer(const double* f) : fold(f) {}
    static OEQ_INLINE V splat(double v) {
        if constexpr (W == 4)
            return V{v, v, v, v};
        else
            return V{v, v, v, v, v, v, v, v};
    }
    // Windows i .. i + G W - 1 in G groups of W; put(i + k W, group k).
    template <int G, class Put> OEQ_INLINE void groups(const double* w, int i, Put& put) const {
        V acc[G][2];
        for (int k = 0; k < G; ++k) acc[k][0] = acc[k][1] = V{};
        // An opaque copy of the tap address: the compiler then broadcasts each tap where
        // it is used instead of keeping all 64 in registers and spilling them.
        const double* f = fold;
        __asm__("" : "+r"(f));
        const double* x = w + i;
#pragma GCC unroll 128
        for (int j = 0; j < W * G + 63; ++j) {
            V u = loadv<V>(x + j);
            inRegister(u); // one load per vector, not one for every group
#pragma GCC unroll 8
            for (int k = 0; k < G; ++k) {
                const int m = j - W * k;
                if (m >= 0 && m < 64) acc[k][m & 1] += splat(f[m < 32 ? m : 63 - m]) * u;
            }
        }
#pragma GCC unroll 8
        for (int k = 0; k < G; ++k) put(i + k * W, acc[k][0] + acc[k][1]);
    }
    OEQ_INLINE double dot(const double* w) const {
        double acc[2] = {0, 0};
        for (int m = 0; m < 64; ++m) acc[m & 1] += fold[m < 32 ? m : 63 - m] * w[m];
        return acc[0] + acc[1];
    }
    template <class Put> OEQ_INLINE void each(const double* w, int n, Put&& put) const {
        constexpr int G = 4; // groups in flight: enough to hide the multiply-add latency
        int i = 0;
        for (; i + G * W <= n; i += G * W) groups<G>(w, i, put);
        if (i + 2 * W <= n) groups<2>(w, i, put), i += 2 * W;
        if (i + W <= n) groups<1>(w, i, put), i += W;
        for (; i < n; ++i) put(i, dot(w + i));
    }
};
// AVX2 with FMA: four consecutive windows in the lanes of a vector, as above, but folded
// like the baseline: tap m (0..31) multiplies the sum of the window's values m and 63 - m,
// half the multiplies. The taps are taken four apart (m = r, r + 4, ..., r + 28 for
// r = 0..3): group k's older value at tap m + 4 is group k + 1's at tap m, and its newer
// value is group k - 1's, so a block of G groups loads two vectors per tap and keeps the
// rest in registers. Each window is two partial sums, one over the taps m with m / 4
// even and one over those with m / 4 odd, each in the order above, added at the end; a
// lone window (dot) sums in that same order.
struct Rotated {
    using V = v4d;
    static constexpr int W = 4;
    const double* fold; // h[0], h[2], ..., h[62]
    explicit OEQ_INLINE Rotated(const double* f) : fold(f) {}
    template <int G, class Put> OEQ_INLINE void groups(const double* w, int i, Put& put) const {
        const double* x = w + i;
        const double* f = fold;
        __asm__("" : "+r"(f)); // broadcast each tap where it is used
        v4d acc[2][G];
        for (int k = 0; k < G; ++k) acc[0][k] = acc[1][k] = v4d{};
#pragma GCC unroll 4
        for (int r = 0; r < 4; ++r) {
            v4d older[G], newer[G];
#pragma GCC unroll 4
            for (int k = 0; k < G; ++k) {
                older[k] = load4(x + 4 * k + r);
                newer[k] = load4(x + 4 * k + 63 - r);
            }
#pragma GCC unroll 8
            for (int t = 0; t < 8; ++t) {
                const int m = r + 4 * t;
                if (t > 0) {
#pragma GCC unroll 4
                    for (int k = 0; k + 1 < G; ++k) older[k] = older[k + 1];
                    older[G - 1] = load4(x + 4 * (G - 1) + m);
#pragma GCC unroll 4
                    for (int k = G - 1; k > 0; --k) newer[k] = newer[k - 1];
                    newer[0] = load4(x + 63 - m);
                }
                const double c = f[m];
                const v4d tap = {c, c, c, c};
#pragma GCC unroll 4
                for (int k = 0; k < G; ++k) acc[t & 1][k] += tap * (older[k] + newer[k]);
            }
        }
#pragma GCC unroll 4
        for (int k = 0; k < G; ++k) put(i + 4 * k, acc[0][k] + acc[1][k]);
    }
    OEQ_INLINE double dot(const double* w) const {
        double acc[2] = {0, 0};
        for (int r = 0; r < 4; ++r)
            for (int m = r; m < 32; m += 4) acc[(m >> 2) & 1] += fold[m] * (w[m] + w[63 - m]);
        return acc[0] + acc[1];
    }
    template <class Put> OEQ_INLINE void each(const double* w, int n, Put&& put) const {
        int i = 0;
        for (; i + 12 <= n; i += 12) groups<3>(w, i, put);
        if (i + 8 <= n) groups<2>(w, i, put), i += 8;
        if (i + 4 <= n) groups<1>(w, i, put), i += 4;
        for (; i < n; ++i) put(i, dot(w + i));
    }
};
template <> struct Taps<1> : Rotated { using Rotated::Rotated; };
template <> struct Taps<2> : Outer<v8d> { using Outer::Outer; };

// The six sections of each of C channels (1 or 2) as SIMD lanes, software-pipelined
// across samples: in step t, section k (0..3) runs on sample t - LAG k, taking its input
// from section k - 1's output of LAG steps before, and hi[0] and hi[1] run on sample
// t - 4 LAG. So all six recursions of both channels advance together. A section's own
// recursion waits only on its last operation (see below); its input, worked out LAG
// steps before, has had the time of LAG steps to arrive, so a step is not held up by the
// two operations that take in a new input.
//
// Three vectors hold the lanes, two per channel in each: A the even sections (0, 2), B
// the odd ones (1, 3), H the high pair. A section's input then sits in the same lane of
// the other vector (B's inputs are A's outputs as they stand; A's are B's moved by one
// lane inside a 128-bit pair, with the new sample beside them), so no value crosses a
// 128-bit boundary in a step: such shuffles take several cycles, and a step is a chain
// of dependent operations.
//
// Each lane computes the direct form I step y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2,
// summed as (((b2 x2 - a2 y2) + b1 x1) + b0 x) - a1 y1: the terms from older steps first,
// then the input, so only the last operation waits on the section's previous output. The
// same operations in the same order whatever C, so a channel's lanes give the same bits
// alone or beside another.
//
// LAG is 2, or 1 for short runs, where filling and draining the pipeline would cost more
// than the steps saved (see sections); the arithmetic of a step is the same either way.
// A run reaches its high outputs 4 LAG steps after its first sample enters.
template <int C> struct Lanes;
template <> struct Lanes<1> {
    using V = v2d; // A: bq[0], bq[2]; B: bq[1], bq[3]; H: hi[0], hi[1]
    using M = v2l;
};
template <> struct Lanes<2> {
    using V = v4d; // the same for left, then right
    using M = v4l;
};

template <class V> struct Sections { V b0, b1, b2, a1, a2, x1, x2, y1, y2; };
template <int C> struct Pipe {
    using V = typename Lanes<C>::V;
    Sections<V> A, B, H;
};

// The sections' records are read and written whole, four doubles at a time, and turned
// into lanes with shuffles (a 4 x 4 transpose): lane by lane, every value would go through
// memory.
static_assert(sizeof(Biquad) == 9 * sizeof(double), "Biquad: nine doubles, no padding");
// c[j] = {r0[j], r1[j], r2[j], r3[j]}, and back.
OEQ_INLINE void transpose(v4d r0, v4d r1, v4d r2, v4d r3, v4d (&c)[4]) {
    const v4d t0 = __builtin_shufflevector(r0, r1, 0, 4, 2, 6);
    const v4d t1 = __builtin_shufflevector(r0, r1, 1, 5, 3, 7);
    const v4d t2 = __builtin_shufflevector(r2, r3, 0, 4, 2, 6);
    const v4d t3 = __builtin_shufflevector(r2, r3, 1, 5, 3, 7);
    c[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    c[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    c[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    c[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}
// The members from index `at` (0 b0 ... 8 y2), four of them, of the four sections q[0..3]:
// c[j] holds member at + j of each.
OEQ_INLINE void columns(const Biquad* q, int at, v4d (&c)[4]) {
    const double* r = &q[0].b0 + at; // the records are contiguous doubles
    transpose(load4(r), load4(r + 9), load4(r + 18), load4(r + 27), c);
}
// From the left and right channels' columns of one member of bq[0..3] (for one channel
// only l is read), the A lanes (even sections) or the B lanes (odd ones).
template <int C, int Odd> OEQ_INLINE typename Lanes<C>::V split(v4d l, v4d r) {
    if constexpr (C == 1)
        return __builtin_shufflevector(l, l, Odd, 2 + Odd);
    else
        return __builtin_shufflevector(l, r, Odd, 2 + Odd, 4 + Odd, 6 + Odd);
}
// And back: channel c's column from the A and B lanes.
template <int C> OEQ_INLINE v4d merge(typename Lanes<C>::V a, typename Lanes<C>::V b, int c) {
    if constexpr (C == 1)
        return __builtin_shufflevector(a, b, 0, 2, 1, 3);
    else
        return c == 0 ? __builtin_shufflevector(a, b, 0, 4, 1, 5)
                      : __builtin_shufflevector(a, b, 2, 6, 3, 7);
}
// The high sections' lanes: member `at` of hi[0], hi[1] of each channel.
template <int C> OEQ_INLINE typename Lanes<C>::V highLanes(const Biquad* const* hi, int at) {
    const double* h0 = &hi[0][0].b0 + at;
    if constexpr (C == 1)
        return v2d{h0[0], h0[9]};
    else {
        const double* h1 = &hi[1][0].b0 + at;
        return v4d{h0[0], h0[9], h1[0], h1[9]};
    }
}

// The A (Odd = 0) or B lanes from the columns of the coefficients (the same for every
// channel: b0 b1 b2 a1, and a2) and of each channel's state (x1 x2 y1 y2).
template <int C, int Odd>
OEQ_INLINE void gatherHalf(Sections<typename Lanes<C>::V>& q, const v4d (&k)[4], v4d a2,
                           const v4d (&s)[C][4]) {
    q.b0 = split<C, Odd>(k[0], k[0]), q.b1 = split<C, Odd>(k[1], k[1]);
    q.b2 = split<C, Odd>(k[2], k[2]), q.a1 = split<C, Odd>(k[3], k[3]);
    q.a2 = split<C, Odd>(a2, a2);
    q.x1 = split<C, Odd>(s[0][0], s[C - 1][0]), q.x2 = split<C, Odd>(s[0][1], s[C - 1][1]);
    q.y1 = split<C, Odd>(s[0][2], s[C - 1][2]), q.y2 = split<C, Odd>(s[0][3], s[C - 1][3]);
}

// Coefficients from coef's sections (every channel runs the same), state from each
// channel's own records.
template <int C>
OEQ_INLINE void gather(Pipe<C>& p, const SegmentState& coef, const SegmentState* const* st) {
    v4d k0[4], k1[4], s1[C][4];
    columns(coef.bq, 0, k0);                                  // b0 b1 b2 a1
    columns(coef.bq, 4, k1);                                  // a2 (x1 x2 y1)
    for (int c = 0; c < C; ++c) columns(st[c]->bq, 5, s1[c]); // x1 x2 y1 y2
    gatherHalf<C, 0>(p.A, k0, k1[0], s1);
    gatherHalf<C, 1>(p.B, k0, k1[0], s1);
    const Biquad* hc[2] = {coef.hi, coef.hi};
    const Biquad* hs[C];
    for (int c = 0; c < C; ++c) hs[c] = st[c]->hi;
    p.H.b0 = highLanes<C>(hc, 0), p.H.b1 = highLanes<C>(hc, 1), p.H.b2 = highLanes<C>(hc, 2);
    p.H.a1 = highLanes<C>(hc, 3), p.H.a2 = highLanes<C>(hc, 4);
    p.H.x1 = highLanes<C>(hs, 5), p.H.x2 = highLanes<C>(hs, 6);
    p.H.y1 = highLanes<C>(hs, 7), p.H.y2 = highLanes<C>(hs, 8);
}

template <int C> OEQ_INLINE void scatter(const Pipe<C>& p, const SegmentState* const* st) {
    for (int c = 0; c < C; ++c) {
        v4d rows[4];
        transpose(merge<C>(p.A.x1, p.B.x1, c), merge<C>(p.A.x2, p.B.x2, c),
                  merge<C>(p.A.y1, p.B.y1, c), merge<C>(p.A.y2, p.B.y2, c), rows);
        for (int k = 0; k < 4; ++k) storev(&st[c]->bq[k].x1, rows[k]);
        for (int k = 0; k < 2; ++k) {
            const int l = 2 * c + k;
            storev(&st[c]->hi[k].x1, v4d{p.H.x1[l], p.H.x2[l], p.H.y1[l], p.H.y2[l]});
        }
    }
}

// The outputs of the A and B lanes in the last two steps (also of lanes that kept their
// state), newest first: the inputs of the next step but one.
template <int C> struct Outs { typename Lanes<C>::V a[2], b[2]; };

// The inputs of a step: A's are each channel's new sample and B's outputs of sections 1;
// B's are A's outputs; the high sections' are B's outputs of sections 3.
OEQ_INLINE v2d inputsA(v2d b, const double* in) {
    return __builtin_shufflevector(v2d{in[0], in[0]}, b, 0, 2);
}
OEQ_INLINE v4d inputsA(v4d b, const double* in) {
    return __builtin_shufflevector(v4d{in[0], in[0], in[1], in[1]}, b, 0, 4, 2, 6);
}
OEQ_INLINE v2d inputsH(v2d b) {
    return __builtin_shufflevector(b, b, 1, 1);
}
OEQ_INLINE v4d inputsH(v4d b) {
    return __builtin_shufflevector(b, b, 1, 1, 3, 3);
}

// Lane masks for a masked step: which lanes hold a sample of this run. Lane j of a
// channel runs section 2 j + Odd.
template <int Odd, int LAG> OEQ_INLINE v2l sectionMask(v2l, long long t, long long n) {
    const v2l k = {t - LAG * Odd, t - LAG * (2 + Odd)};
    return (k >= 0) & (k < n);
}
template <int Odd, int LAG> OEQ_INLINE v4l sectionMask(v4l, long long t, long long n) {
    const v4l k = {t - LAG * Odd, t - LAG * (2 + Odd), t - LAG * Odd, t - LAG * (2 + Odd)};
    return (k >= 0) & (k < n);
}
// Constant lane masks: sections Lo..Hi of each channel.
template <int Lo, int Hi> constexpr long long laneOn(int k) {
    return Lo <= k && k <= Hi ? -1 : 0;
}
template <int Lo, int Hi, int Odd> OEQ_INLINE v2l fixedMask(v2l) {
    return v2l{laneOn<Lo, Hi>(Odd), laneOn<Lo, Hi>(2 + Odd)};
}
template <int Lo, int Hi, int Odd> OEQ_INLINE v4l fixedMask(v4l) {
    return v4l{laneOn<Lo, Hi>(Odd), laneOn<Lo, Hi>(2 + Odd), laneOn<Lo, Hi>(Odd),
               laneOn<Lo, Hi>(2 + Odd)};
}

// One direct form I step of every lane of q with inputs x: the outputs.
template <class V> OEQ_INLINE V advance(const Sections<V>& q, V x) {
    // b2 x2 on its own, kept from fusing into the next operation (where a zero would
    // otherwise start the sum, taking a register the state needs).
    V p2 = q.b2 * q.x2;
    inRegister(p2);
    const V older = (p2 - q.a2 * q.y2) + q.b1 * q.x1;
    return (older + q.b0 * x) - q.a1 * q.y1;
}
// The lanes where `on` is set take the step's input and output into their state.
template <class V> OEQ_INLINE void keep(Sections<V>& q, V x, V y) {
    q.x2 = q.x1;
    q.x1 = x;
    q.y2 = q.y1;
    q.y1 = y;
}
template <class V, class M> OEQ_INLINE void keep(Sections<V>& q, V x, V y, M on) {
    q.x2 = on ? q.x1 : q.x2;
    q.x1 = on ? x : q.x1;
    q.y2 = on ? q.y1 : q.y2;
    q.y1 = on ? y : q.y1;
}

// One pipeline step t of a run of n samples; in: the new input of each channel. A step
// updates the sections Lo..Hi of each channel and the high lanes when High is 1: a step
// in full is <0, 3, 1>. Filling and draining the pipeline, the lanes that hold no sample
// of this run keep their state; where the run is shorter than the pipeline, which those
// are is worked out here (Lo = -1, High = -1). Once the high lanes hold sample
// k = t - DEPTH of the run, emit.at<P>(k, yh) receives their outputs (P: k's parity, 0 or
// 1, or -1 where not known here).
template <int C, int LAG, int Lo, int Hi, int High, int P, class Emit>
OEQ_INLINE void step(Pipe<C>& p, Outs<C>& prev, const double* in, int t, int n, Emit& emit) {
    constexpr int DEPTH = 4 * LAG;
    using V = typename Lanes<C>::V;
    using M = typename Lanes<C>::M;
    // In a step in full every lane took its last two steps, so the outputs of LAG steps
    // before are the lanes' own y1 (LAG 1) or y2 (LAG 2); elsewhere they come from prev.
    constexpr bool full = Lo == 0 && Hi == 3 && High == 1;
    const V fromA = full ? (LAG == 2 ? p.A.y2 : p.A.y1) : prev.a[LAG - 1];
    const V fromB = full ? (LAG == 2 ? p.B.y2 : p.B.y1) : prev.b[LAG - 1];
    const V xa = inputsA(fromB, in), xb = fromA;
    const V ya = advance(p.A, xa), yb = advance(p.B, xb);
    if (Lo == 0 && Hi == 3) {
        keep(p.A, xa, ya);
        keep(p.B, xb, yb);
    } else if (Lo <= Hi) {
        if (Lo < 0) {
            keep(p.A, xa, ya, sectionMask<0, LAG>(M{}, t, n));
            keep(p.B, xb, yb, sectionMask<1, LAG>(M{}, t, n));
        } else {
            keep(p.A, xa, ya, fixedMask<Lo, Hi, 0>(M{}));
            keep(p.B, xb, yb, fixedMask<Lo, Hi, 1>(M{}));
        }
    }
    const bool high = High < 0 ? t >= DEPTH && t - DEPTH < n : High == 1;
    if (High != 0) {
        const V xh = inputsH(fromB);
        const V yh = advance(p.H, xh);
        if (High == 1)
            keep(p.H, xh, yh);
        else
            keep(p.H, xh, yh, M{} + (high ? -1 : 0));
        if (high) emit.template at<P>(t - DEPTH, yh);
    }
    if (!full) {
        if (LAG == 2) prev.a[1] = prev.a[0], prev.b[1] = prev.b[0];
        prev.a[0] = ya, prev.b[0] = yb;
    }
}

// The chain's input sample t of channel c: P is t's parity where known (0 or 1), else -1.
// At the host rate, the run's input itself; at twice the host rate, the interpolator's
// even and odd phases.
template <int C> struct Plain {
    const double* const* x;
    template <int P> OEQ_INLINE double get(int c, int t) const { return x[c][t]; }
};
template <int C> struct Phases {
    const double* const* even;
    const double* const* odd;
    template <int P> OEQ_INLINE double get(int c, int t) const {
        const bool second = P < 0 ? (t & 1) != 0 : P == 1;
        // Two plain reads, not one through a chosen array: GCC 12 with its integer
        // sanitizers miscompiles (second ? odd : even)[c][i] here and reads 0.
        return second ? odd[c][t >> 1] : even[c][t >> 1];
    }
};

// Steps T0 .. T0 + N - 1 of filling the pipeline (High 0) or, with T0 counted from n, of
// draining it (High 1): in filling step t the sections up to t / LAG hold a sample of
// this run; in draining step n + d those after d / LAG.
template <int C, int LAG, int High, int T0, class Src, class Emit, int... D>
OEQ_INLINE void edgeSteps(Pipe<C>& p, Outs<C>& prev, const Src& u, int n, Emit& emit,
                          std::integer_sequence<int, D...>) {
    double in[C];
    auto one = [&](auto d) __attribute__((always_inline)) {
        constexpr int T = T0 + decltype(d)::value;
        for (int c = 0; c < C; ++c) in[c] = High == 0 ? u.template get<-1>(c, T) : 0.0;
        if constexpr (High == 0)
            step<C, LAG, 0, (T / LAG < 3 ? T / LAG : 3), 0, -1>(p, prev, in, T, n, emit);
        else
            step<C, LAG, T / LAG + 1, 3, 1, -1>(p, prev, in, n + T, n, emit);
    };
    (one(std::integral_constant<int, D>{}), ...);
}

// Runs the n input samples of each channel through its chain; sample k's high outputs
// reach emit in step k + DEPTH. The steps in full go two at a time, so the parity of t
// (and of k = t - DEPTH) is known; filling and draining the pipeline take DEPTH steps
// each.
template <int C, int LAG, class Src, class Emit>
OEQ_INLINE void runSections(Pipe<C>& p, const Src& u, int n, Emit& emit) {
    constexpr int DEPTH = 4 * LAG;
    Outs<C> prev;
    for (int j = 0; j < 2; ++j) prev.a[j] = p.A.y1, prev.b[j] = p.B.y1;
    double in[C];
    int t = 0;
    if (n < DEPTH) { // shorter than the pipeline: which lanes hold a sample is worked out
        for (; t < n + DEPTH; ++t) {
            for (int c = 0; c < C; ++c) in[c] = t < n ? u.template get<-1>(c, t) : 0.0;
            step<C, LAG, -1, -1, -1, -1>(p, prev, in, t, n, emit);
        }
        return;
    }
    edgeSteps<C, LAG, 0, 0>(p, prev, u, n, emit, std::make_integer_sequence<int, DEPTH>{});
    for (t = DEPTH; t + 1 < n; t += 2) {
        for (int c = 0; c < C; ++c) in[c] = u.template get<0>(c, t);
        step<C, LAG, 0, 3, 1, 0>(p, prev, in, t, n, emit);
        for (int c = 0; c < C; ++c) in[c] = u.template get<1>(c, t + 1);
        step<C, LAG, 0, 3, 1, 1>(p, prev, in, t + 1, n, emit);
    }
    if (t < n) {
        for (int c = 0; c < C; ++c) in[c] = u.template get<-1>(c, t);
        step<C, LAG, 0, 3, 1, -1>(p, prev, in, t, n, emit);
    }
    // The steps in full kept no prev: every lane's y1 and y2 are its last two outputs.
    prev.a[0] = p.A.y1, prev.a[1] = p.A.y2, prev.b[0] = p.B.y1, prev.b[1] = p.B.y2;
    edgeSteps<C, LAG, 1, 0>(p, prev, u, n, emit, std::make_integer_sequence<int, DEPTH>{});
}

// Internal samples from which a run takes the deeper pipeline: a gliding band's runs of
// 16 (eight host samples at twice the rate) fill and drain in fewer steps at LAG 1.
constexpr int DEEP_FROM = 32;
template <int C, class Src, class Emit>
OEQ_INLINE void sections(Pipe<C>& p, const Src& u, int n, Emit& emit) {
    if (n >= DEEP_FROM)
        runSections<C, 2>(p, u, n, emit);
    else
        runSections<C, 1>(p, u, n, emit);
}

// The chain output: hi[0], hi[1] or their crossfade at position f.
OEQ_INLINE double blend(double y0, double y1, double f) {
    if (f <= 0) return y0;
    if (f >= 1) return y1;
    return y0 + (y1 - y0) * f;
}

// The crossfade over a run: within a run the position only moves one way, so equal ends
// mean one position throughout. Then 0 or 1 picks hi[0] or hi[1] for the whole run (what
// blend gives at that position); -1: blend sample by sample.
OEQ_INLINE int fixedSlot(const double* fade, int n) {
    if (fade[0] != fade[n - 1]) return -1;
    return fade[0] <= 0 ? 0 : fade[0] >= 1 ? 1 : -1;
}
// f: the crossfade position of this sample, read only when the run blends.
OEQ_INLINE double pick(int slot, double y0, double y1, const double* f) {
    return slot == 0 ? y0 : slot == 1 ? y1 : blend(y0, y1, *f);
}

// At the host rate (factor 1) the chain output is the wet signal.
template <int C> struct ToWet {
    double* const* wet;
    const double* fade;
    int slot; // see fixedSlot
    template <int P, class H> OEQ_INLINE void at(int k, H yh) {
        for (int c = 0; c < C; ++c) wet[c][k] = pick(slot, yh[2 * c], yh[2 * c + 1], fade + k);
    }
};

// At twice the host rate, internal sample k is the first (k even) or second sample of
// pair k / 2; each goes to its decimator line.
template <int C> struct ToLines {
    double* even[C];
    double* odd[C];
    const double* fade;
    int slot;
    template <int P, class H> OEQ_INLINE void at(int k, H yh) {
        const int i = k >> 1;
        const bool second = P < 0 ? (k & 1) != 0 : P == 1;
        for (int c = 0; c < C; ++c) {
            const double v = pick(slot, yh[2 * c], yh[2 * c + 1], fade + i);
            if (second)
                odd[c][i] = v;
            else
                even[c][i] = v;
        }
    }
};

// Interpolation of the n inputs x into the even and odd phases of the 2n internal
// samples: the even phase is the 64 taps h[2m] over the last 64 inputs; the odd phase,
// whose taps are zero but for the centre, is h[63] times the input of 31 samples ago.
// The inputs are all appended to the line before the first window is read (a wide load
// of a value just stored as a scalar would stall on store-to-load forwarding).
template <int L>
OEQ_INLINE void halfbandUp(const SegmentState& s, const double* x, double* ue, double* uo, int n) {
    const Taps<L> taps(s.hFold);
    double* line = s.up + *s.fill;
    if (x != line) __builtin_memcpy(line, x, n * sizeof(double));
    const double* w = line - LINE_KEEP; // window i: w[i .. i + 63], newest last
    const double c = s.hCentre;
    using V = typename Taps<L>::V;
    taps.each(
        w, n, [&](int i, auto v) __attribute__((always_inline)) {
            using T = decltype(v);
            if constexpr (sizeof(T) == sizeof(double)) {
                ue[i] = 2 * v;
                uo[i] = 2 * (c * w[i + 32]);
            } else {
                storev(ue + i, 2 * v);
                storev(uo + i, 2 * (c * loadv<V>(w + i + 32)));
            }
        });
}

// Decimation keeping the first sample of each pair: its taps h[2m] meet the first samples
// of the last 64 pairs; of the second samples only the one 32 pairs back meets a non-zero
// tap, h[63]. The chain has appended this run's n pairs to the lines.
template <int L> OEQ_INLINE void halfbandDown(const SegmentState& s, double* wet, int n) {
    const Taps<L> taps(s.hFold);
    const double* e = s.even + *s.fill - LINE_KEEP;
    const double* o = s.odd + *s.fill - LINE_KEEP + 31; // pair i's is o[i]
    const double c = s.hCentre;
    using V = typename Taps<L>::V;
    taps.each(
        e, n, [&](int i, auto v) __attribute__((always_inline)) {
            using T = decltype(v);
            if constexpr (sizeof(T) == sizeof(double))
                wet[i] = v + c * o[i];
            else
                storev(wet + i, v + c * loadv<V>(o + i));
        });
    *s.fill += n;
}

// The half-band passes of each build as functions of their own: inlined into the
// sections' loop, their many vector registers would crowd out the sections' state (the
// compiler then keeps that state in memory, and each step waits on a store and reload).
template <int L> struct Products {
    static void interpolate(const SegmentState& s, const double* x, double* ue, double* uo, int n);
    static void decimate(const SegmentState& s, double* wet, int n);
};
#define OEQ_PRODUCTS(L, TARGET)                                                                    \
    template <>                                                                                    \
    TARGET void Products<L>::interpolate(const SegmentState& s, const double* x, double* ue,       \
                                         double* uo, int n) {                                      \
        halfbandUp<L>(s, x, ue, uo, n);                                                            \
    }                                                                                              \
    template <> TARGET void Products<L>::decimate(const SegmentState& s, double* wet, int n) {     \
        halfbandDown<L>(s, wet, n);                                                                \
    }
OEQ_PRODUCTS(0, )
OEQ_PRODUCTS(1, OEQ_AVX2)
OEQ_PRODUCTS(2, OEQ_AVX512)
#undef OEQ_PRODUCTS

// One run of C channels: st[c], x[c] and wet[c] are channel c's state, input and output;
// every channel runs with the coefficients of coef's sections.
template <int L, int C>
OEQ_INLINE void segment(const SegmentState& coef, const SegmentState* const* st,
                        const double* const* x, const double* fade, double* const* wet, int n) {
    Pipe<C> p;
    const int slot = fixedSlot(fade, n);
    if (st[0]->factor == 1) {
        gather<C>(p, coef, st);
        ToWet<C> emit{wet, fade, slot};
        sections<C>(p, Plain<C>{x}, n, emit);
    } else {
        double ue[C][SEG_MAX], uo[C][SEG_MAX];
        const double* even[C];
        const double* odd[C];
        ToLines<C> emit{{}, {}, fade, slot};
        for (int c = 0; c < C; ++c) {
            Products<L>::interpolate(*st[c], x[c], ue[c], uo[c], n);
            even[c] = ue[c];
            odd[c] = uo[c];
            emit.even[c] = st[c]->even + *st[c]->fill;
            emit.odd[c] = st[c]->odd + *st[c]->fill;
        }
        // The sections' vectors are filled only now, so they need no registers while the
        // products above run.
        gather<C>(p, coef, st);
        sections<C>(p, Phases<C>{even, odd}, 2 * n, emit);
        for (int c = 0; c < C; ++c) Products<L>::decimate(*st[c], wet[c], n);
    }
    scatter<C>(p, st);
}

// The sections alone over one run of n host samples of C channels, at sample `at` of the
// lines' current batch: at the host rate in0 holds each channel's input and the outputs
// go to wet; at twice the rate in0 and in1 hold the interpolator's even and odd phases
// and the outputs go to the decimator's lines at *fill + at.
template <int C>
OEQ_INLINE void chain(const SegmentState& coef, const SegmentState* const* st,
                      const double* const* in0, const double* const* in1, const double* fade,
                      double* const* wet, int at, int n) {
    Pipe<C> p;
    const int slot = fixedSlot(fade, n);
    gather<C>(p, coef, st);
    if (st[0]->factor == 1) {
        ToWet<C> emit{wet, fade, slot};
        sections<C>(p, Plain<C>{in0}, n, emit);
    } else {
        ToLines<C> emit{{}, {}, fade, slot};
        for (int c = 0; c < C; ++c) {
            emit.even[c] = st[c]->even + *st[c]->fill + at;
            emit.odd[c] = st[c]->odd + *st[c]->fill + at;
        }
        sections<C>(p, Phases<C>{in0, in1}, 2 * n, emit);
    }
    scatter<C>(p, st);
}

// One channel, or two in the lanes of the same vectors in the AVX2 and AVX-512 builds (in
// the baseline, one after the other: see pair below).
template <int L, int C>
OEQ_INLINE void chainRun(const SegmentState& coef, const SegmentState* const* st,
                         const double* const* in0, const double* const* in1, const double* fade,
                         double* const* wet, int at, int n) {
    if (C == 1 || L >= 1) {
        chain<C>(coef, st, in0, in1, fade, wet, at, n);
    } else {
        for (int c = 0; c < C; ++c) chain<1>(coef, st + c, in0 + c, in1 + c, fade, wet + c, at, n);
    }
}

#define OEQ_CHAIN(NAME, L, C, TARGET)                                                              \
    TARGET void NAME(const SegmentState& coef, const SegmentState* const* st,                      \
                     const double* const* in0, const double* const* in1, const double* fade,       \
                     double* const* wet, int at, int n) {                                          \
        chainRun<L, C>(coef, st, in0, in1, fade, wet, at, n);                                      \
    }
OEQ_CHAIN(chainBaseline1, 0, 1, )
OEQ_CHAIN(chainBaseline2, 0, 2, )
OEQ_CHAIN(chainAvx2_1, 1, 1, OEQ_AVX2)
OEQ_CHAIN(chainAvx2_2, 1, 2, OEQ_AVX2)
OEQ_CHAIN(chainAvx512_1, 2, 1, OEQ_AVX512)
OEQ_CHAIN(chainAvx512_2, 2, 2, OEQ_AVX512)
#undef OEQ_CHAIN

template <int L>
OEQ_INLINE void mono(const SegmentState& s, const double* x, const double* fade, double* wet,
                     int n) {
    const SegmentState* st[1] = {&s};
    segment<L, 1>(s, st, &x, fade, &wet, n);
}

// Both channels in the lanes of the same vectors in the AVX2 and AVX-512 builds. In the
// baseline a 4-wide vector is two registers and the doubled pipeline does not fit in its
// 16; there the two channels run one after the other, each with 2-wide vectors.
template <int L>
OEQ_INLINE void pair(const SegmentState& l, const SegmentState& r, const double* xl,
                     const double* xr, const double* fade, double* wl, double* wr, int n) {
    if (L >= 1) {
        const SegmentState* st[2] = {&l, &r};
        const double* x[2] = {xl, xr};
        double* wet[2] = {wl, wr};
        segment<L, 2>(l, st, x, fade, wet, n);
    } else {
        const SegmentState* sl[1] = {&l};
        const SegmentState* sr[1] = {&r};
        segment<L, 1>(l, sl, &xl, fade, &wl, n);
        segment<L, 1>(l, sr, &xr, fade, &wr, n);
    }
}

void segmentBaseline(const SegmentState& s, const double* x, const double* fade, double* wet,
                     int n) {
    mono<0>(s, x, fade, wet, n);
}

OEQ_AVX2 void segmentAvx2(const SegmentState& s, const double* x, const double* fade, double* wet,
                          int n) {
    mono<1>(s, x, fade, wet, n);
}

OEQ_AVX512 void segmentAvx512(const SegmentState& s, const double* x, const double* fade,
                              double* wet, int n) {
    mono<2>(s, x, fade, wet, n);
}

void pairBaseline(const SegmentState& l, const SegmentState& r, const double* xl, const double* xr,
                  const double* fade, double* wl, double* wr, int n) {
    pair<0>(l, r, xl, xr, fade, wl, wr, n);
}

OEQ_AVX2 void pairAvx2(const SegmentState& l, const SegmentState& r, const double* xl,
                       const double* xr, const double* fade, double* wl, double* wr, int n) {
    pair<1>(l, r, xl, xr, fade, wl, wr, n);
}

OEQ_AVX512 void pairAvx512(const SegmentState& l, const SegmentState& r, const double* xl,
                           const double* xr, const double* fade, double* wl, double* wr, int n) {
    pair<2>(l, r, xl, xr, fade, wl, wr, n);
}

// The conversions at a channel's edges, N samples at a time. A float is finite when its
// bits without the sign are below those of infinity; a sample that is not (NaN, +/-inf)
// enters as 0.
template <int N> struct Edge;
#define OEQ_EDGE(N)                                                                                \
    template <> struct Edge<N> {                                                                   \
        typedef float vf __attribute__((vector_size(4 * N)));                                      \
        typedef int vi __attribute__((vector_size(4 * N)));                                        \
        typedef double vd __attribute__((vector_size(8 * N)));                                     \
        static OEQ_INLINE vd widen(vf f) { return __builtin_convertvector(f, vd); }                \
        static OEQ_INLINE vf narrow(vd d) { return __builtin_convertvector(d, vf); }               \
    };
OEQ_EDGE(4)
OEQ_EDGE(8)
OEQ_EDGE(16)
#undef OEQ_EDGE

template <int N> OEQ_INLINE void toDoubleN(const float* src, double* dst, int n) {
    using vf = typename Edge<N>::vf;
    using vi = typename Edge<N>::vi;
    using vd = typename Edge<N>::vd;
    int k = 0;
    for (; k + N <= n; k += N) {
        const vi bits = loadv<vi>(src + k);
        const vi finite = (bits & 0x7fffffff) < 0x7f800000;
        const vd d = Edge<N>::widen(reinterpret_cast<vf>(bits & finite));
        storev(dst + k, d);
    }
    for (; k < n; ++k) {
        const float v = src[k];
        dst[k] = __builtin_fabsf(v) <= 3.4028234663852886e38f ? v : 0.0f; // false for NaN
    }
}
template <int N> OEQ_INLINE void toFloatN(const double* src, float* dst, int n) {
    using vd = typename Edge<N>::vd;
    int k = 0;
    for (; k + N <= n; k += N) storev(dst + k, Edge<N>::narrow(loadv<vd>(src + k)));
    for (; k < n; ++k) dst[k] = static_cast<float>(src[k]);
}

void toDoubleBaseline(const float* src, double* dst, int n) {
    toDoubleN<4>(src, dst, n);
}
OEQ_AVX2 void toDoubleAvx2(const float* src, double* dst, int n) {
    toDoubleN<8>(src, dst, n);
}
OEQ_AVX512 void toDoubleAvx512(const float* src, double* dst, int n) {
    toDoubleN<16>(src, dst, n);
}
void toFloatBaseline(const double* src, float* dst, int n) {
    toFloatN<4>(src, dst, n);
}
OEQ_AVX2 void toFloatAvx2(const double* src, float* dst, int n) {
    toFloatN<8>(src, dst, n);
}
OEQ_AVX512 void toFloatAvx512(const double* src, float* dst, int n) {
    toFloatN<16>(src, dst, n);
}

// The build for a level, no wider than the CPU allows.
template <class F> F build(int level, F baseline, F avx2, F avx512) {
    const int top = widestKernel();
    if (level > top) level = top;
    return level >= 2 ? avx512 : level == 1 ? avx2 : baseline;
}

} // namespace

InputConverter inputConverter(int level) {
    return build<InputConverter>(level, toDoubleBaseline, toDoubleAvx2, toDoubleAvx512);
}

OutputConverter outputConverter(int level) {
    return build<OutputConverter>(level, toFloatBaseline, toFloatAvx2, toFloatAvx512);
}

void makeRoom(const SegmentState& s, int n) {
    int& fill = *s.fill;
    if (fill + n <= LINE_CAP) return;
    double* const lines[3] = {s.up, s.even, s.odd};
    for (double* line : lines)
        __builtin_memmove(line, line + fill - LINE_KEEP, LINE_KEEP * sizeof(double));
    fill = LINE_KEEP;
}

int widestKernel() {
    __builtin_cpu_init();
    int top = 0;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        top = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") ? 2 : 1;
    // OEQ_KERNEL=0, 1 or 2 caps the level (to measure or check an older build on a newer
    // CPU); anything else is ignored.
    const char* cap = std::getenv("OEQ_KERNEL");
    if (cap && cap[0] >= '0' && cap[0] <= '2' && cap[1] == 0 && cap[0] - '0' < top)
        top = cap[0] - '0';
    return top;
}

SegmentKernel segmentKernel(int level) {
    return build<SegmentKernel>(level, segmentBaseline, segmentAvx2, segmentAvx512);
}

PairKernel pairKernel(int level) {
    return build<PairKernel>(level, pairBaseline, pairAvx2, pairAvx512);
}

ChainKernel chainKernel(int level, int channels) {
    if (channels == 2) return build<ChainKernel>(level, chainBaseline2, chainAvx2_2, chainAvx512_2);
    return build<ChainKernel>(level, chainBaseline1, chainAvx2_1, chainAvx512_1);
}

Interpolator interpolator(int level) {
    return build<Interpolator>(level, Products<0>::interpolate, Products<1>::interpolate,
                               Products<2>::interpolate);
}

Decimator decimator(int level) {
    return build<Decimator>(level, Products<0>::decimate, Products<1>::decimate,
                            Products<2>::decimate);
}

} // namespace oeq
