// The channel's inner loop over one run of host samples (see kernel.h). Written once with
// GCC vector types and compiled for three instruction sets; the file is built with
// -ffp-contract=fast (CMakeLists.txt) so the AVX2 and AVX-512 builds fuse a * b + c into
// FMA, while the baseline build computes the same sums unfused.
#include "dsp/kernel.h"

namespace oeq {

namespace {

typedef double v8d __attribute__((vector_size(64)));
typedef double v4d __attribute__((vector_size(32)));
typedef double v2d __attribute__((vector_size(16)));
typedef long long v4l __attribute__((vector_size(32)));
typedef long long v2l __attribute__((vector_size(16)));

#define OEQ_INLINE inline __attribute__((always_inline))

// The rings hold 127 entries and their windows 64, so up to 64 new entries can be
// stored before the oldest window still to be read would be overwritten.
constexpr int RING_SLACK = 64;

OEQ_INLINE v4d load4(const double* p) {
    v4d v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// sum h[i] x[i], i = 0..63, in independent accumulators (four of 4 lanes: SSE2 pairs or
// AVX2; two of 8 lanes: AVX-512), so the adds overlap instead of waiting on one another.
template <int W> OEQ_INLINE double dot64(const double* h, const double* x);

template <> OEQ_INLINE double dot64<4>(const double* h, const double* x) {
    v4d a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
#pragma GCC unroll 4
    for (int i = 0; i < 64; i += 16) {
        a0 += load4(h + i) * load4(x + i);
        a1 += load4(h + i + 4) * load4(x + i + 4);
        a2 += load4(h + i + 8) * load4(x + i + 8);
        a3 += load4(h + i + 12) * load4(x + i + 12);
    }
    const v4d s = (a0 + a1) + (a2 + a3);
    const v2d r = __builtin_shufflevector(s, s, 0, 1) + __builtin_shufflevector(s, s, 2, 3);
    return r[0] + r[1];
}

OEQ_INLINE v8d load8(const double* p) {
    v8d v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// The AVX-512 form. The horizontal sum halves the vector with shuffles (element access
// on a 512-bit vector would go through the stack).
template <> OEQ_INLINE double dot64<8>(const double* h, const double* x) {
    v8d a0 = {0, 0, 0, 0, 0, 0, 0, 0}, a1 = a0;
#pragma GCC unroll 4
    for (int i = 0; i < 64; i += 16) {
        a0 += load8(h + i) * load8(x + i);
        a1 += load8(h + i + 8) * load8(x + i + 8);
    }
    const v8d s = a0 + a1;
    const v4d q =
        __builtin_shufflevector(s, s, 0, 1, 2, 3) + __builtin_shufflevector(s, s, 4, 5, 6, 7);
    const v2d r = __builtin_shufflevector(q, q, 0, 1) + __builtin_shufflevector(q, q, 2, 3);
    return r[0] + r[1];
}

// The six sections as SIMD lanes, software-pipelined across samples: in step t, lane k
// of the first vector runs bq[k] on sample t - k, taking its input from lane k - 1 of
// the previous step, and the second vector runs hi[0] and hi[1] on sample t - 4. So all
// six recursions advance together and a step waits only on one multiply-add chain, not
// on six sections in series. Each lane computes the direct form I step
// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 (summed with the newest terms last).
struct Pipe {
    v4d b0, b1, b2, a1, a2, x1, x2, y1, y2; // lanes bq[0..3]
    v2d c0, c1, c2, d1, d2, u1, u2, w1, w2; // lanes hi[0], hi[1]
};

OEQ_INLINE void gather(Pipe& p, const Biquad* q, const Biquad* h) {
    p.b0 = v4d{q[0].b0, q[1].b0, q[2].b0, q[3].b0};
    p.b1 = v4d{q[0].b1, q[1].b1, q[2].b1, q[3].b1};
    p.b2 = v4d{q[0].b2, q[1].b2, q[2].b2, q[3].b2};
    p.a1 = v4d{q[0].a1, q[1].a1, q[2].a1, q[3].a1};
    p.a2 = v4d{q[0].a2, q[1].a2, q[2].a2, q[3].a2};
    p.x1 = v4d{q[0].x1, q[1].x1, q[2].x1, q[3].x1};
    p.x2 = v4d{q[0].x2, q[1].x2, q[2].x2, q[3].x2};
    p.y1 = v4d{q[0].y1, q[1].y1, q[2].y1, q[3].y1};
    p.y2 = v4d{q[0].y2, q[1].y2, q[2].y2, q[3].y2};
    p.c0 = v2d{h[0].b0, h[1].b0};
    p.c1 = v2d{h[0].b1, h[1].b1};
    p.c2 = v2d{h[0].b2, h[1].b2};
    p.d1 = v2d{h[0].a1, h[1].a1};
    p.d2 = v2d{h[0].a2, h[1].a2};
    p.u1 = v2d{h[0].x1, h[1].x1};
    p.u2 = v2d{h[0].x2, h[1].x2};
    p.w1 = v2d{h[0].y1, h[1].y1};
    p.w2 = v2d{h[0].y2, h[1].y2};
}

OEQ_INLINE void scatter(const Pipe& p, Biquad* q, Biquad* h) {
    for (int k = 0; k < 4; ++k) {
        q[k].x1 = p.x1[k];
        q[k].x2 = p.x2[k];
        q[k].y1 = p.y1[k];
        q[k].y2 = p.y2[k];
    }
    for (int k = 0; k < 2; ++k) {
        h[k].x1 = p.u1[k];
        h[k].x2 = p.u2[k];
        h[k].y1 = p.w1[k];
        h[k].y2 = p.w2[k];
    }
}

// One pipeline step t of a run of n samples. Masked steps (filling and draining the
// pipeline) keep the state of lanes that hold no sample of this run.
template <bool Masked>
OEQ_INLINE void step(Pipe& p, v4d& prev, double in, int t, int n, double* out) {
    const v4d inv = {in, in, in, in};
    const v4d x = __builtin_shufflevector(prev, inv, 4, 0, 1, 2);
    const v4d older = p.b1 * p.x1 + p.b2 * p.x2 - p.a2 * p.y2;
    const v4d y = p.b0 * x + (older - p.a1 * p.y1);
    const double top = prev[3];
    const v2d xh = {top, top};
    const v2d olderh = p.c1 * p.u1 + p.c2 * p.u2 - p.d2 * p.w2;
    const v2d yh = p.c0 * xh + (olderh - p.d1 * p.w1);
    if (Masked) {
        const v4l k = v4l{t, t - 1, t - 2, t - 3};
        const v4l va = (k >= 0) & (k < n);
        p.x2 = va ? p.x1 : p.x2;
        p.x1 = va ? x : p.x1;
        p.y2 = va ? p.y1 : p.y2;
        p.y1 = va ? y : p.y1;
        const long long vh = (t >= 4 && t - 4 < n) ? -1 : 0;
        const v2l vb = {vh, vh};
        p.u2 = vb ? p.u1 : p.u2;
        p.u1 = vb ? xh : p.u1;
        p.w2 = vb ? p.w1 : p.w2;
        p.w1 = vb ? yh : p.w1;
        if (vh) __builtin_memcpy(out + 2 * (t - 4), &yh, sizeof yh);
    } else {
        p.x2 = p.x1;
        p.x1 = x;
        p.y2 = p.y1;
        p.y1 = y;
        p.u2 = p.u1;
        p.u1 = xh;
        p.w2 = p.w1;
        p.w1 = yh;
        __builtin_memcpy(out + 2 * (t - 4), &yh, sizeof yh);
    }
    prev = y;
}

// Runs u[0..n) through the chain; out[2t] and out[2t + 1] receive the outputs of hi[0]
// and hi[1] for sample t, written in step t + 4. after(t) runs after each step: the
// latency-bound recursion leaves the core idle most of each step, and independent work
// placed there comes nearly free.
template <class After>
OEQ_INLINE void runSections(Pipe& p, const double* u, double* out, int n, After&& after) {
    v4d prev = p.y1;
    const int steps = n + 4;
    int t = 0;
    for (; t < 4; ++t) {
        step<true>(p, prev, t < n ? u[t] : 0.0, t, n, out);
        after(t);
    }
    for (; t < n; ++t) {
        step<false>(p, prev, u[t], t, n, out);
        after(t);
    }
    for (; t < steps; ++t) {
        step<true>(p, prev, 0.0, t, n, out);
        after(t);
    }
}

// The chain output: hi[0], hi[1] or their crossfade at position f.
OEQ_INLINE double blend(double y0, double y1, double f) {
    if (f <= 0) return y0;
    if (f >= 1) return y1;
    return y0 + (y1 - y0) * f;
}

// Interpolation of n <= RING_SLACK inputs: the even phase is the 64 taps h[2m]; the odd
// phase, whose taps are zero but for the centre, is h[63] times the input of 31 samples
// ago. All inputs are stored before the first window is read: a wide load of a value
// just stored as a scalar would stall on store-to-load forwarding.
template <int W>
OEQ_INLINE void interpolate(const SegmentState& s, const double* x, double* u, int n) {
    double* up = s.up;
    const int j0 = *s.upPos;
    int j = j0;
    for (int i = 0; i < n; ++i) {
        j = j == 0 ? 126 : j - 1;
        up[j] = x[i];
        up[j + 127] = x[i];
    }
    *s.upPos = j;
    j = j0;
    for (int i = 0; i < n; ++i) {
        j = j == 0 ? 126 : j - 1;
        u[2 * i] = 2 * dot64<W>(s.hEven, up + j);
        u[2 * i + 1] = 2 * (s.hCentre * up[j + 31]);
    }
}

// Decimation keeping the first sample of each pair: its taps h[2a] meet the first
// samples of the last 64 pairs; of the second samples only the one 32 pairs back meets a
// non-zero tap, h[63]. Pair i is stored as soon as the chain has produced it; its dot
// product runs LAG pairs later, when the stores it reads have long left the store buffer
// (a wide load of a just-stored scalar would stall on store-to-load forwarding).
template <int W> struct Decimator {
    static constexpr int LAG = 8; // < 64, so no store overwrites a window still to be read
    const SegmentState& s;
    const double* y;
    const double* fade;
    double* wet;
    int e, o;
    int pos[SEG_MAX];
    double centre[SEG_MAX];

    OEQ_INLINE Decimator(const SegmentState& st, const double* yy, const double* f, double* w)
        : s(st), y(yy), fade(f), wet(w), e(*st.evenPos), o(*st.oddPos) {}

    OEQ_INLINE void store(int i) {
        const double c0 = blend(y[4 * i], y[4 * i + 1], fade[i]);
        e = e == 0 ? 126 : e - 1;
        s.even[e] = c0;
        s.even[e + 127] = c0;
        pos[i] = e;
        centre[i] = s.odd[(o + 31) & 63];
        o = (o - 1) & 63;
        s.odd[o] = blend(y[4 * i + 2], y[4 * i + 3], fade[i]);
    }
    OEQ_INLINE void dot(int i) {
        wet[i] = dot64<W>(s.hEven, s.even + pos[i]) + s.hCentre * centre[i];
    }
    // After chain step t: pair i = (t - 5) / 2 is complete when t is odd and t >= 5.
    OEQ_INLINE void operator()(int t) {
        if ((t & 1) && t >= 5) {
            const int i = (t - 5) >> 1;
            store(i);
            if (i >= LAG) dot(i - LAG);
        }
    }
    OEQ_INLINE void finish(int n) {
        for (int i = n - LAG > 0 ? n - LAG : 0; i < n; ++i) dot(i);
        *s.evenPos = e;
        *s.oddPos = o;
    }
};

template <int W>
OEQ_INLINE void segment(const SegmentState& s, const double* x, const double* fade, double* wet,
                        int n) {
    Pipe p;
    gather(p, s.bq, s.hi);
    double y[4 * SEG_MAX];
    if (s.factor == 1) {
        runSections(p, x, y, n, [](int) __attribute__((always_inline)){});
        for (int i = 0; i < n; ++i) wet[i] = blend(y[2 * i], y[2 * i + 1], fade[i]);
    } else {
        double u[2 * SEG_MAX];
        for (int i = 0; i < n; i += RING_SLACK)
            interpolate<W>(s, x + i, u + 2 * i, n - i < RING_SLACK ? n - i : RING_SLACK);
        Decimator<W> dec(s, y, fade, wet);
        runSections(
            p, u, y, 2 * n, [&](int t) __attribute__((always_inline)) { dec(t); });
        dec.finish(n);
    }
    scatter(p, s.bq, s.hi);
}

void segmentBaseline(const SegmentState& s, const double* x, const double* fade, double* wet,
                     int n) {
    segment<4>(s, x, fade, wet, n);
}

__attribute__((target("avx2,fma"))) void segmentAvx2(const SegmentState& s, const double* x,
                                                     const double* fade, double* wet, int n) {
    segment<4>(s, x, fade, wet, n);
}

__attribute__((target("avx512f,avx2,fma"))) void
segmentAvx512(const SegmentState& s, const double* x, const double* fade, double* wet, int n) {
    segment<8>(s, x, fade, wet, n);
}

} // namespace

int widestKernel() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return 0;
    return __builtin_cpu_supports("avx512f") ? 2 : 1;
}

SegmentKernel segmentKernel(int level) {
    const int top = widestKernel();
    if (level > top) level = top;
    return level >= 2 ? segmentAvx512 : level == 1 ? segmentAvx2 : segmentBaseline;
}

} // namespace oeq
