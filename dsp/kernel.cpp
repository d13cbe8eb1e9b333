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
typedef long long v8l __attribute__((vector_size(64)));

#define OEQ_INLINE inline __attribute__((always_inline))

// The rings hold 127 entries and their windows 64, so up to 64 new entries can be
// stored before the oldest window still to be read would be overwritten.
constexpr int RING_SLACK = 64;

OEQ_INLINE v4d load4(const double* p) {
    v4d v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// sum h[i] x[i], i = 0..63, in four independent accumulators of 4 lanes (SSE2 pairs or
// AVX2), so the adds overlap instead of waiting on one another.
OEQ_INLINE double dot64(const double* h, const double* x) {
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

// The 64 even taps as a dot product holds them: the AVX-512 build keeps them in eight
// registers for the whole run (it has 32), so each product loads only its 64 inputs;
// the 4-lane builds (16 registers) read them from memory. Same sums in the same order
// either way.
template <int W> struct Taps;
template <> struct Taps<4> {
    const double* h;
    explicit OEQ_INLINE Taps(const double* p) : h(p) {}
    OEQ_INLINE double dot(const double* x) const { return dot64(h, x); }
};
template <> struct Taps<8> {
    v8d h[8];
    explicit OEQ_INLINE Taps(const double* p) {
        for (int k = 0; k < 8; ++k) h[k] = load8(p + 8 * k);
    }
    // Two accumulators of 8 lanes; the horizontal sum halves the vector with shuffles
    // (element access on a 512-bit vector would go through the stack).
    OEQ_INLINE double dot(const double* x) const {
        v8d a0 = {0, 0, 0, 0, 0, 0, 0, 0}, a1 = a0;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            a0 += h[2 * k] * load8(x + 16 * k);
            a1 += h[2 * k + 1] * load8(x + 16 * k + 8);
        }
        const v8d s = a0 + a1;
        const v4d q =
            __builtin_shufflevector(s, s, 0, 1, 2, 3) + __builtin_shufflevector(s, s, 4, 5, 6, 7);
        const v2d r = __builtin_shufflevector(q, q, 0, 1) + __builtin_shufflevector(q, q, 2, 3);
        return r[0] + r[1];
    }
};

// The six sections of each of C channels (1 or 2) as SIMD lanes, software-pipelined
// across samples: in step t, lane k of a channel's first four lanes runs bq[k] on sample
// t - k, taking its input from lane k - 1 of the previous step, and its two lanes of the
// second vector run hi[0] and hi[1] on sample t - 4. So all six recursions of both
// channels advance together and a step waits only on one multiply-add chain, not on six
// sections in series. Each lane computes the direct form I step
// y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 (summed with the newest terms last), the same
// operations in the same order whatever C, so a channel's lanes give the same bits alone
// or beside another.
template <int C> struct Lanes;
template <> struct Lanes<1> {
    using Q = v4d; // bq[0..3]
    using H = v2d; // hi[0], hi[1]
    using QL = v4l;
    using HL = v2l;
};
template <> struct Lanes<2> {
    using Q = v8d; // left bq[0..3], right bq[0..3]
    using H = v4d; // left hi[0], hi[1], right hi[0], hi[1]
    using QL = v8l;
    using HL = v4l;
};

template <int C> struct Pipe {
    using Q = typename Lanes<C>::Q;
    using H = typename Lanes<C>::H;
    Q b0, b1, b2, a1, a2, x1, x2, y1, y2;
    H c0, c1, c2, d1, d2, u1, u2, w1, w2;
};

// Lane l of one vector set: the coefficients of section q, the state of section s.
template <class V>
OEQ_INLINE void setLane(V& b0, V& b1, V& b2, V& a1, V& a2, V& x1, V& x2, V& y1, V& y2, int l,
                        const Biquad& q, const Biquad& s) {
    b0[l] = q.b0, b1[l] = q.b1, b2[l] = q.b2, a1[l] = q.a1, a2[l] = q.a2;
    x1[l] = s.x1, x2[l] = s.x2, y1[l] = s.y1, y2[l] = s.y2;
}

// Coefficients from coef's sections (every channel runs the same), state from each
// channel's own records.
template <int C>
OEQ_INLINE void gather(Pipe<C>& p, const SegmentState& coef, const SegmentState* const* st) {
    for (int c = 0; c < C; ++c) {
        for (int k = 0; k < 4; ++k)
            setLane(p.b0, p.b1, p.b2, p.a1, p.a2, p.x1, p.x2, p.y1, p.y2, 4 * c + k, coef.bq[k],
                    st[c]->bq[k]);
        for (int k = 0; k < 2; ++k)
            setLane(p.c0, p.c1, p.c2, p.d1, p.d2, p.u1, p.u2, p.w1, p.w2, 2 * c + k, coef.hi[k],
                    st[c]->hi[k]);
    }
}

template <int C> OEQ_INLINE void scatter(const Pipe<C>& p, const SegmentState* const* st) {
    for (int c = 0; c < C; ++c) {
        for (int k = 0; k < 4; ++k) {
            const int l = 4 * c + k;
            Biquad& s = st[c]->bq[k];
            s.x1 = p.x1[l], s.x2 = p.x2[l], s.y1 = p.y1[l], s.y2 = p.y2[l];
        }
        for (int k = 0; k < 2; ++k) {
            const int l = 2 * c + k;
            Biquad& s = st[c]->hi[k];
            s.x1 = p.u1[l], s.x2 = p.u2[l], s.y1 = p.w1[l], s.y2 = p.w2[l];
        }
    }
}

// The inputs of the first lanes (the new sample of each channel) and of the high lanes
// (the output of each channel's bq[3]).
OEQ_INLINE v4d shiftIn(v4d prev, const double* in) {
    const v4d inv = {in[0], in[0], in[0], in[0]};
    return __builtin_shufflevector(prev, inv, 4, 0, 1, 2);
}
OEQ_INLINE v8d shiftIn(v8d prev, const double* in) {
    const v8d inv = {in[0], in[0], in[0], in[0], in[1], in[1], in[1], in[1]};
    return __builtin_shufflevector(prev, inv, 8, 0, 1, 2, 12, 4, 5, 6);
}
OEQ_INLINE v2d highIn(v4d prev) {
    return __builtin_shufflevector(prev, prev, 3, 3);
}
OEQ_INLINE v4d highIn(v8d prev) {
    return __builtin_shufflevector(prev, prev, 3, 3, 7, 7);
}
// Lane masks for a masked step: which lanes hold a sample of this run.
OEQ_INLINE v4l sectionMask(v4l, long long t, long long n) {
    const v4l k = {t, t - 1, t - 2, t - 3};
    return (k >= 0) & (k < n);
}
OEQ_INLINE v8l sectionMask(v8l, long long t, long long n) {
    const v8l k = {t, t - 1, t - 2, t - 3, t, t - 1, t - 2, t - 3};
    return (k >= 0) & (k < n);
}

// One pipeline step t of a run of n samples; in: the new input of each channel. Masked
// steps (filling and draining the pipeline) keep the state of lanes that hold no sample
// of this run.
template <int C, bool Masked>
OEQ_INLINE void step(Pipe<C>& p, typename Lanes<C>::Q& prev, const double* in, int t, int n,
                     double* out) {
    using Q = typename Lanes<C>::Q;
    using H = typename Lanes<C>::H;
    using QL = typename Lanes<C>::QL;
    using HL = typename Lanes<C>::HL;
    const Q x = shiftIn(prev, in);
    const Q older = p.b1 * p.x1 + p.b2 * p.x2 - p.a2 * p.y2;
    const Q y = p.b0 * x + (older - p.a1 * p.y1);
    const H xh = highIn(prev);
    const H olderh = p.c1 * p.u1 + p.c2 * p.u2 - p.d2 * p.w2;
    const H yh = p.c0 * xh + (olderh - p.d1 * p.w1);
    if (Masked) {
        const QL va = sectionMask(QL{}, t, n);
        p.x2 = va ? p.x1 : p.x2;
        p.x1 = va ? x : p.x1;
        p.y2 = va ? p.y1 : p.y2;
        p.y1 = va ? y : p.y1;
        const long long vh = (t >= 4 && t - 4 < n) ? -1 : 0;
        const HL vb = HL{} + vh;
        p.u2 = vb ? p.u1 : p.u2;
        p.u1 = vb ? xh : p.u1;
        p.w2 = vb ? p.w1 : p.w2;
        p.w1 = vb ? yh : p.w1;
        if (vh) __builtin_memcpy(out + 2 * C * (t - 4), &yh, sizeof yh);
    } else {
        p.x2 = p.x1;
        p.x1 = x;
        p.y2 = p.y1;
        p.y1 = y;
        p.u2 = p.u1;
        p.u1 = xh;
        p.w2 = p.w1;
        p.w1 = yh;
        __builtin_memcpy(out + 2 * C * (t - 4), &yh, sizeof yh);
    }
    prev = y;
}

// Runs u[c][0..n) of each channel c through its chain; out[2C t + 2c] and
// out[2C t + 2c + 1] receive the outputs of channel c's hi[0] and hi[1] for sample t,
// written in step t + 4. after(t) runs after each step: the latency-bound recursion
// leaves the core idle most of each step, and independent work placed there comes
// nearly free.
template <int C, class After>
OEQ_INLINE void runSections(Pipe<C>& p, const double* const* u, double* out, int n, After&& after) {
    typename Lanes<C>::Q prev = p.y1;
    const int steps = n + 4;
    double in[C];
    int t = 0;
    for (; t < 4; ++t) {
        for (int c = 0; c < C; ++c) in[c] = t < n ? u[c][t] : 0.0;
        step<C, true>(p, prev, in, t, n, out);
        after(t);
    }
    for (; t < n; ++t) {
        for (int c = 0; c < C; ++c) in[c] = u[c][t];
        step<C, false>(p, prev, in, t, n, out);
        after(t);
    }
    for (; t < steps; ++t) {
        for (int c = 0; c < C; ++c) in[c] = 0.0;
        step<C, true>(p, prev, in, t, n, out);
        after(t);
    }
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
OEQ_INLINE double pick(int slot, double y0, double y1, double f) {
    return slot == 0 ? y0 : slot == 1 ? y1 : blend(y0, y1, f);
}

// Interpolation of n <= RING_SLACK inputs: the even phase is the 64 taps h[2m]; the odd
// phase, whose taps are zero but for the centre, is h[63] times the input of 31 samples
// ago. All inputs are stored before the first window is read: a wide load of a value
// just stored as a scalar would stall on store-to-load forwarding.
template <int W>
OEQ_INLINE void interpolate(const SegmentState& s, const Taps<W>& taps, const double* x, double* u,
                            int n) {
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
        u[2 * i] = 2 * taps.dot(up + j);
        u[2 * i + 1] = 2 * (s.hCentre * up[j + 31]);
    }
}

// Decimation keeping the first sample of each pair: its taps h[2a] meet the first
// samples of the last 64 pairs; of the second samples only the one 32 pairs back meets a
// non-zero tap, h[63]. Pair i is stored as soon as the chain has produced it; its dot
// product runs LAG pairs later, when the stores it reads have long left the store buffer
// (a wide load of a just-stored scalar would stall on store-to-load forwarding). y holds
// `stride` values per internal sample, this channel's hi[0] and hi[1] at y[off] and
// y[off + 1].
template <int W> struct Decimator {
    static constexpr int LAG = 8; // < 64, so no store overwrites a window still to be read
    const SegmentState& s;
    const Taps<W>& taps;
    const double* y;
    const double* fade;
    int slot; // see fixedSlot
    double* wet;
    int stride;
    int e, o;
    int pos[SEG_MAX];
    double centre[SEG_MAX];

    OEQ_INLINE Decimator(const SegmentState& st, const Taps<W>& t, const double* yy, int str,
                         const double* f, int sl, double* w)
        : s(st), taps(t), y(yy), fade(f), slot(sl), wet(w), stride(str), e(*st.evenPos),
          o(*st.oddPos) {}

    OEQ_INLINE void store(int i) {
        const double* y0 = y + 2 * i * stride;
        const double c0 = pick(slot, y0[0], y0[1], fade[i]);
        e = e == 0 ? 126 : e - 1;
        s.even[e] = c0;
        s.even[e + 127] = c0;
        pos[i] = e;
        centre[i] = s.odd[(o + 31) & 63];
        o = (o - 1) & 63;
        s.odd[o] = pick(slot, y0[stride], y0[stride + 1], fade[i]);
    }
    OEQ_INLINE void dot(int i) { wet[i] = taps.dot(s.even + pos[i]) + s.hCentre * centre[i]; }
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

// One run of C channels: st[c], x[c] and wet[c] are channel c's state, input and output;
// every channel runs with the coefficients of coef's sections.
template <int W, int C>
OEQ_INLINE void segment(const SegmentState& coef, const SegmentState* const* st,
                        const double* const* x, const double* fade, double* const* wet, int n) {
    Pipe<C> p;
    gather<C>(p, coef, st);
    const int slot = fixedSlot(fade, n);
    double y[2 * C * 2 * SEG_MAX];
    if (st[0]->factor == 1) {
        runSections<C>(p, x, y, n, [](int) __attribute__((always_inline)){});
        for (int c = 0; c < C; ++c)
            for (int i = 0; i < n; ++i)
                wet[c][i] = pick(slot, y[2 * C * i + 2 * c], y[2 * C * i + 2 * c + 1], fade[i]);
    } else {
        const Taps<W> taps(st[0]->hEven);
        double u[C][2 * SEG_MAX];
        const double* up[C];
        for (int c = 0; c < C; ++c) {
            for (int i = 0; i < n; i += RING_SLACK)
                interpolate<W>(*st[c], taps, x[c] + i, u[c] + 2 * i,
                               n - i < RING_SLACK ? n - i : RING_SLACK);
            up[c] = u[c];
        }
        Decimator<W> d0(*st[0], taps, y, 2 * C, fade, slot, wet[0]);
        if (C == 1) {
            runSections<C>(
                p, up, y, 2 * n, [&](int t) __attribute__((always_inline)) { d0(t); });
        } else {
            Decimator<W> d1(*st[C - 1], taps, y + 2, 2 * C, fade, slot, wet[C - 1]);
            runSections<C>(
                p, up, y, 2 * n, [&](int t) __attribute__((always_inline)) {
                    d0(t);
                    d1(t);
                });
            d1.finish(n);
        }
        d0.finish(n);
    }
    scatter<C>(p, st);
}

template <int W>
OEQ_INLINE void mono(const SegmentState& s, const double* x, const double* fade, double* wet,
                     int n) {
    const SegmentState* st[1] = {&s};
    segment<W, 1>(s, st, &x, fade, &wet, n);
}

// Both channels in the lanes of 8-wide vectors where the CPU has 32 registers to hold
// them (AVX-512); with 16 (SSE2, AVX2) the doubled pipeline would not fit, and the two
// channels run one after the other, each with the 4-wide pipeline.
template <int W>
OEQ_INLINE void pair(const SegmentState& l, const SegmentState& r, const double* xl,
                     const double* xr, const double* fade, double* wl, double* wr, int n) {
    if (W == 8) {
        const SegmentState* st[2] = {&l, &r};
        const double* x[2] = {xl, xr};
        double* wet[2] = {wl, wr};
        segment<W, 2>(l, st, x, fade, wet, n);
    } else {
        const SegmentState* sl[1] = {&l};
        const SegmentState* sr[1] = {&r};
        segment<W, 1>(l, sl, &xl, fade, &wl, n);
        segment<W, 1>(l, sr, &xr, fade, &wr, n);
    }
}

void segmentBaseline(const SegmentState& s, const double* x, const double* fade, double* wet,
                     int n) {
    mono<4>(s, x, fade, wet, n);
}

__attribute__((target("avx2,fma"))) void segmentAvx2(const SegmentState& s, const double* x,
                                                     const double* fade, double* wet, int n) {
    mono<4>(s, x, fade, wet, n);
}

__attribute__((target("avx512f,avx2,fma"))) void
segmentAvx512(const SegmentState& s, const double* x, const double* fade, double* wet, int n) {
    mono<8>(s, x, fade, wet, n);
}

void pairBaseline(const SegmentState& l, const SegmentState& r, const double* xl, const double* xr,
                  const double* fade, double* wl, double* wr, int n) {
    pair<4>(l, r, xl, xr, fade, wl, wr, n);
}

__attribute__((target("avx2,fma"))) void pairAvx2(const SegmentState& l, const SegmentState& r,
                                                  const double* xl, const double* xr,
                                                  const double* fade, double* wl, double* wr,
                                                  int n) {
    pair<4>(l, r, xl, xr, fade, wl, wr, n);
}

__attribute__((target("avx512f,avx2,fma"))) void pairAvx512(const SegmentState& l,
                                                            const SegmentState& r, const double* xl,
                                                            const double* xr, const double* fade,
                                                            double* wl, double* wr, int n) {
    pair<8>(l, r, xl, xr, fade, wl, wr, n);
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

PairKernel pairKernel(int level) {
    const int top = widestKernel();
    if (level > top) level = top;
    return level >= 2 ? pairAvx512 : level == 1 ? pairAvx2 : pairBaseline;
}

} // namespace oeq
