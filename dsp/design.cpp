// Magnitude-matched section design. Bells: impulse-invariant poles, numerator fitted in
// the magnitude-squared domain (three-point match or weighted least squares, whichever
// is closer on the check frequencies). Shelves: first order; cuts are exact reciprocals.
//
// Speed: a design runs on the audio thread every 16 internal samples per gliding band.
// What depends on the rate alone (check points, the fixed fit grids) comes from a
// DesignRate; the bell grid that moves with f0 is a geometric series, built by running
// products, with sin^2 from a short odd polynomial (accurate to rounding on the grid's
// range, 0 .. 0.45 pi) instead of 48 calls of pow and sin. A band whose gain alone moves
// is designed from its kept shape; the channel's gliding bells are designed four at a
// time in the lanes of one vector (and a fifth band beside them), every lane with the
// same operations in the same order as one design alone: the same bits.
#include <cmath>
#include <cstdlib>

#include "dsp/biquad.h"
#include "dsp/quotient.h"

namespace oeq {

namespace {
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double DBL_MAXV = 1.7976931348623157e308;
constexpr int NFIT = 48;

// Check frequencies, Hz: 20 * 1100^(i/15) to two decimals.
const double FK[16] = {20.0,   31.9,    50.88,  81.15,   129.44,  206.46,  329.3,    525.23,
                       837.73, 1336.18, 2131.2, 3399.26, 5421.81, 8647.76, 13793.14, 22000.0};

// sin x for |x| up to 0.45 pi (the fit grid's top) by its Taylor series to x^19
// (truncation below 3e-17 there), in Horner form in x^2, written out so loops over it
// vectorise.
inline double sinPoly(double x) {
    const double z = x * x;
    double s = 1 - z * (1.0 / 342);
    s = 1 - z * (1.0 / 272) * s;
    s = 1 - z * (1.0 / 210) * s;
    s = 1 - z * (1.0 / 156) * s;
    s = 1 - z * (1.0 / 110) * s;
    s = 1 - z * (1.0 / 72) * s;
    s = 1 - z * (1.0 / 42) * s;
    s = 1 - z * (1.0 / 20) * s;
    s = 1 - z * (1.0 / 6) * s;
    return x * s;
}

bool finiteMag(double v) {
    return v == v && std::fabs(v) <= DBL_MAXV;
}

// The bell's least-squares grid for fmin = f0 / 30 above 10 Hz: geometric from fmin to
// fmax, with p0, p1, p2 at each point and the regressors scaled by their maxima.
struct BellGrid {
    double f[NFIT], p0[NFIT], p1[NFIT], p2[NFIT], u[NFIT], v[NFIT];
    double m1, m2;
};

// The grid fill and both designs run on the audio thread while a band glides; their
// point loops vectorise, four lanes wide where the CPU has AVX2. Each is written once as
// an always-inlined body and compiled twice below, for the baseline and with AVX2, and
// the build is chosen by a run-time CPU check. Neither build may fuse multiply-adds (no
// FMA in either target), so both compute bit-identical results. (The dispatch is plain
// code rather than a load-time resolver, which also lets ThreadSanitizer builds start.)
#define OEQ_BODY inline __attribute__((always_inline))

// Four doubles in a vector (lanes of four bells, or four points). Its helpers are all
// inlined into the two builds, so the note that their 256-bit by-value ABI differs without
// AVX (-Wpsabi) concerns no call that exists.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double v4d __attribute__((vector_size(32)));
typedef long long v4m __attribute__((vector_size(32))); // a lane comparison: -1 true, 0 false

OEQ_BODY v4d ld(const double* p) {
    v4d v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

// a / d in every lane given rd = 1 / d (rounded to nearest): without a division where the
// build fuses multiply-adds (F; see quotient), with the same bits.
template <bool F> OEQ_BODY v4d quot(const v4d& a, const v4d& d, const v4d& rd) {
    if constexpr (F) {
        return quotient(a, d, rd);
    } else {
        return a / d;
    }
}

OEQ_BODY void fillBellGridBody(BellGrid& g, double fmin, double fmax, double fs, bool exact) {
    if (exact) {
        for (int j = 0; j < NFIT; ++j) {
            g.f[j] = fmin * std::pow(fmax / fmin, j / 47.0);
            const double s = std::sin(TWO_PI * g.f[j] / fs / 2);
            g.p1[j] = s * s;
        }
    } else {
        // f_j = fmin r^j by running products, eight interleaved chains (short, and the
        // loop vectorises), then the sines in a loop that vectorises.
        const double r = std::exp(std::log(fmax / fmin) / 47);
        const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
        const double head[8] = {1, r, r2, r2 * r, r4, r4 * r, r4 * r2, r4 * r2 * r};
        for (int j = 0; j < 8; ++j) g.f[j] = fmin * head[j];
        for (int j = 8; j < NFIT; ++j) g.f[j] = g.f[j - 8] * r8;
        const double k = PI / fs;
        for (int j = 0; j < NFIT; ++j) {
            const double s = sinPoly(g.f[j] * k);
            g.p1[j] = s * s;
        }
    }
    for (int j = 0; j < NFIT; ++j) {
        g.p0[j] = 1 - g.p1[j];
        g.p2[j] = 4 * g.p0[j] * g.p1[j];
    }
    // Running maxima in four interleaved chains (a max does not depend on the order).
    double m1s[4] = {0, 0, 0, 0}, m2s[4] = {0, 0, 0, 0};
    for (int j = 0; j < NFIT; j += 4) {
        for (int l = 0; l < 4; ++l) {
            m1s[l] = g.p1[j + l] > m1s[l] ? g.p1[j + l] : m1s[l];
            m2s[l] = g.p2[j + l] > m2s[l] ? g.p2[j + l] : m2s[l];
        }
    }
    double m1 = 0, m2 = 0;
    for (int l = 0; l < 4; ++l) {
        m1 = m1s[l] > m1 ? m1s[l] : m1;
        m2 = m2s[l] > m2 ? m2s[l] : m2;
    }
    if (exact) {
        for (int j = 0; j < NFIT; ++j) g.u[j] = g.p1[j] / m1, g.v[j] = g.p2[j] / m2;
    } else {
        const double i1 = 1 / m1, i2 = 1 / m2;
        for (int j = 0; j < NFIT; ++j) g.u[j] = g.p1[j] * i1, g.v[j] = g.p2[j] * i2;
    }
    g.m1 = m1, g.m2 = m2;
}

// A bell's poles by impulse invariance at w0 (radians per sample) for quality Q, and the
// squared magnitude of its denominator as A0 (1 - p) + A1 p + 4 A2 p (1 - p) (see
// bellSection for p).
struct BellPoles {
    double a1, a2, A0, A1, A2;
};
OEQ_BODY BellPoles bellPoles(double w0, double Q) {
    const double zeta = 1 / (2 * Q);
    const double D = std::exp(-zeta * w0);
    const double a1 = zeta <= 1 ? -2 * D * std::cos(w0 * std::sqrt(1 - zeta * zeta))
                                : -2 * D * std::cosh(w0 * std::sqrt(zeta * zeta - 1));
    const double a2 = D * D;
    return {a1, a2, (1 + a1 + a2) * (1 + a1 + a2), (1 - a1 + a2) * (1 - a1 + a2), -4 * a2};
}

// The section whose numerator has the squared magnitude
// B0 (1 - p) + B1 p + 4 B2 p (1 - p), p = sin^2(w / 2), over the poles a1, a2; a cut
// (g < 0) is the boost inverted, numerator and denominator swapped.
OEQ_BODY void bellSection(Biquad& bq, double B0, double B1, double B2, double a1, double a2,
                          double g) {
    const double sB0 = std::sqrt(B0), sB1 = std::sqrt(B1);
    const double V = (sB0 + sB1) / 2;
    const double Dq = V * V + B2;
    const double b0 = (V + (Dq > 0 ? std::sqrt(Dq) : 0)) / 2;
    const double b1 = (sB0 - sB1) / 2;
    const double b2 = V - b0;
    if (g >= 0) {
        bq.b0 = b0, bq.b1 = b1, bq.b2 = b2, bq.a1 = a1, bq.a2 = a2;
    } else {
        bq.b0 = 1 / b0, bq.b1 = a1 / b0, bq.b2 = a2 / b0, bq.a1 = b1 / b0, bq.a2 = b2 / b0;
    }
}

// Squared magnitude of the bell prototype at r = f / f0, for linear peak gain G.
double bellM(double r, double G, double Q) {
    double rq = r / Q, d = 1 - r * r;
    return (G * G * rq * rq + d * d) / (d * d + rq * rq);
}

// The error of the numerator B0 (1 - p) + b1 p + 4 b2 p (1 - p) on the first nc check
// points (cp0..cp2 their p0, p1, p2; ct the targets there): the largest of 1 and
// max(N/T, T/N), 1e9 if some N is not positive. For positive N and T, max(N/T, T/N) is
// the larger over the smaller: one division. All 16 are worked out and those past nc
// masked, in four interleaved maxima (vectorises; a maximum does not depend on the order).
OEQ_BODY double worstRatio(const double* cp0, const double* cp1, const double* cp2,
                           const double* ct, int nc, double B0, double b1, double b2) {
    double e4[4] = {1, 1, 1, 1}, bad4[4] = {0, 0, 0, 0};
    for (int i = 0; i < 16; i += 4) {
        for (int l = 0; l < 4; ++l) {
            const double T = ct[i + l];
            const double N = cp0[i + l] * B0 + cp1[i + l] * b1 + cp2[i + l] * b2;
            const double hi = N > T ? N : T, lo = N > T ? T : N;
            const double ratio = hi / lo;
            const bool in = i + l < nc;
            e4[l] = in && ratio > e4[l] ? ratio : e4[l];
            bad4[l] = in && !(N > 0) ? 1 : bad4[l];
        }
    }
    double e = 1;
    for (int l = 0; l < 4; ++l) {
        if (bad4[l] != 0) return 1e9;
        e = e4[l] > e ? e4[l] : e;
    }
    return e;
}

// A bell in one pass, for a band whose frequency or Q moved since its last design (its
// shape is not kept then): the same arithmetic as bellShapeBody and bellGainBody, and the
// same bits, without storing the shape.
OEQ_BODY void bellFusedBody(Biquad& bq, const Band& band, double fs, const DesignRate* rate) {
    const double f0 = band.freq, Q = band.q, g = band.gain;
    const double w0 = TWO_PI * f0 / fs;
    const double G = std::pow(10.0, std::fabs(g) / 20);

    // 1. Poles by impulse invariance.
    const BellPoles poles = bellPoles(w0, Q);
    const double a1 = poles.a1, a2 = poles.a2, A0 = poles.A0, A1 = poles.A1, A2 = poles.A2;

    // 2. Matched numerator: DC, Nyquist, centre.
    const double B0 = A0;
    double B1 = A1 * bellM((fs / 2) / f0, G, Q);
    const double sc = std::sin(w0 / 2);
    const double c1 = sc * sc, c0 = 1 - c1, c2 = 4 * c0 * c1;
    double B2 = ((A0 * c0 + A1 * c1 + A2 * c2) * G * G - c0 * B0 - c1 * B1) / c2;

    // 3. Check points up to 0.45 fs.
    double lp0[16], lp1[16], lp2[16];
    const double *cp0 = lp0, *cp1 = lp1, *cp2 = lp2;
    int nc = 0;
    if (rate) {
        cp0 = rate->cp0, cp1 = rate->cp1, cp2 = rate->cp2, nc = rate->nc;
    } else {
        for (; nc < 16 && FK[nc] <= 0.45 * fs; ++nc) {
            const double s = std::sin(PI * FK[nc] / fs);
            lp1[nc] = s * s, lp0[nc] = 1 - lp1[nc], lp2[nc] = 4 * lp0[nc] * lp1[nc];
        }
        for (int i = nc; i < 16; ++i) lp0[i] = 1, lp1[i] = 0, lp2[i] = 0; // unused padding
    }
    // All 16 are computed (the loop vectorises); only the first nc count.
    double ct[16];
    for (int i = 0; i < 16; ++i) {
        const double r = FK[i] / f0, rq = r / Q, d = 1 - r * r;
        const double M = (G * G * rq * rq + d * d) / (d * d + rq * rq);
        ct[i] = (A0 * cp0[i] + A1 * cp1[i] + A2 * cp2[i]) * M;
    }

    if (g != 0) {
        // 5. Weighted (relative-error) least squares for B1, B2 with B0 fixed.
        const double fmin = std::fmax(f0 / 30, 10), fmax = std::fmin(0.45 * fs, 22000);
        BellGrid local;
        const double *gf, *gp0, *gp1, *gp2, *gu, *gv;
        double m1, m2;
        if (rate && fmin == 10) {
            gf = rate->bellF, gp0 = rate->bellP0, gp1 = rate->bellP1, gp2 = rate->bellP2;
            gu = rate->bellU, gv = rate->bellV, m1 = rate->bellM1, m2 = rate->bellM2;
        } else {
            // Exact grid for a plain call; running products and the polynomial sine on the
            // audio thread, where a band above 300 Hz moves the grid with f0.
            fillBellGridBody(local, fmin, fmax, fs, rate == nullptr);
            gf = local.f, gp0 = local.p0, gp1 = local.p1, gp2 = local.p2;
            gu = local.u, gv = local.v, m1 = local.m1, m2 = local.m2;
        }
        // Targets, residuals and weights point by point (a loop that vectorises), then
        // the normal-equation sums.
        double R[NFIT], W[NFIT];
        const double G2 = G * G;
        for (int j = 0; j < NFIT; ++j) {
            const double r = gf[j] / f0, rq = r / Q, d = 1 - r * r;
            const double M = (G2 * rq * rq + d * d) / (d * d + rq * rq);
            const double T = (A0 * gp0[j] + A1 * gp1[j] + A2 * gp2[j]) * M;
            R[j] = T - gp0[j] * B0;
            W[j] = 1 / (T * T);
        }
        double S11 = 0, S12 = 0, S22 = 0, E1 = 0, E2 = 0;
        for (int j = 0; j < NFIT; ++j) {
            const double u = gu[j], v = gv[j], wu = W[j] * u, wv = W[j] * v;
            S11 += wu * u;
            S12 += wu * v;
            S22 += wv * v;
            E1 += wu * R[j];
            E2 += wv * R[j];
        }
        const double det = S11 * S22 - S12 * S12;
        if (std::fabs(det) > 0) {
            const double B1c = (S22 * E1 - S12 * E2) / det / m1;
            const double B2c = (S11 * E2 - S12 * E1) / det / m2;
            const double sq = std::sqrt(B0) + std::sqrt(B1c);
            if (finiteMag(B1c) && finiteMag(B2c) && B1c > 0 && sq * sq / 4 + B2c >= 0 && nc > 0) {
                // 6. Keep whichever has the smaller worst ratio on the check points.
                auto worst = [&](double b1, double b2) __attribute__((always_inline)) {
                    return worstRatio(cp0, cp1, cp2, ct, nc, B0, b1, b2);
                };
                if (worst(B1, B2) > worst(B1c, B2c)) {
                    B1 = B1c;
                    B2 = B2c;
                }
            }
        }
    }

    // 7. Factorise the magnitude-squared numerator into coefficients.
    bellSection(bq, B0, B1, B2, a1, a2, g);
}

// The parts of a bell's design that do not depend on its gain. exact: the fit grid from
// pow and sin (a plain call) rather than running products and the polynomial sine.
OEQ_BODY void bellShapeBody(DesignShape& sh, double f0, double Q, const DesignRate& rate,
                            bool exact) {
    const double fs = rate.fs;
    const double w0 = TWO_PI * f0 / fs;
    sh.w0 = w0;

    // 1. Poles by impulse invariance.
    const BellPoles poles = bellPoles(w0, Q);
    const double a1 = poles.a1, a2 = poles.a2, A0 = poles.A0, A1 = poles.A1, A2 = poles.A2;
    sh.a1 = a1, sh.a2 = a2, sh.A0 = A0, sh.A1 = A1, sh.A2 = A2;

    // The prototype at Nyquist and the centre.
    const double rN = (fs / 2) / f0;
    sh.nyqRq = rN / Q, sh.nyqD = 1 - rN * rN;
    const double sc = std::sin(w0 / 2);
    const double c1 = sc * sc, c0 = 1 - c1, c2 = 4 * c0 * c1;
    sh.c0 = c0, sh.c1 = c1, sh.c2 = c2, sh.Pc = A0 * c0 + A1 * c1 + A2 * c2;

    // Check points: all 16 are worked out (the loop vectorises); only the first nc count.
    for (int i = 0; i < 16; ++i) {
        const double r = FK[i] / f0, rq = r / Q, d = 1 - r * r;
        sh.ckRq[i] = rq, sh.ckDd[i] = d * d, sh.ckDen[i] = d * d + rq * rq;
        sh.ckP[i] = A0 * rate.cp0[i] + A1 * rate.cp1[i] + A2 * rate.cp2[i];
    }

    // The least-squares grid: fixed for fmin = 10 Hz, else moving with f0.
    const double fmin = std::fmax(f0 / 30, 10), fmax = std::fmin(0.45 * fs, 22000);
    BellGrid local;
    const double *gf, *gp0, *gp1, *gp2, *gu, *gv;
    if (!exact && fmin == 10) {
        gf = rate.bellF, gp0 = rate.bellP0, gp1 = rate.bellP1, gp2 = rate.bellP2;
        gu = rate.bellU, gv = rate.bellV, sh.m1 = rate.bellM1, sh.m2 = rate.bellM2;
    } else {
        fillBellGridBody(local, fmin, fmax, fs, exact);
        gf = local.f, gp0 = local.p0, gp1 = local.p1, gp2 = local.p2;
        gu = local.u, gv = local.v, sh.m1 = local.m1, sh.m2 = local.m2;
    }
    for (int j = 0; j < NFIT; ++j) {
        const double r = gf[j] / f0, rq = r / Q, d = 1 - r * r;
        sh.fitRq[j] = rq, sh.fitDd[j] = d * d, sh.fitDen[j] = d * d + rq * rq;
        sh.fitP[j] = A0 * gp0[j] + A1 * gp1[j] + A2 * gp2[j];
        sh.fitP0[j] = gp0[j], sh.fitU[j] = gu[j], sh.fitV[j] = gv[j];
    }
}

// A bell of gain g from its shape, in three steps so that the least-squares sums, a
// chain of 48 dependent additions each, can run beside other work (a fifth bell beside
// four in lanes, bellLanesBody): the point-by-point values (begin), the sums (sums), the
// choice and factorisation (finish).
struct BellWork {
    double g, G, B0, B1, B2;
    double ct[16];
    double R[NFIT], W[NFIT];
    double S11, S12, S22, E1, E2;
};

OEQ_BODY void bellBegin(BellWork& w, const DesignShape& sh, double g) {
    const double G = std::pow(10.0, std::fabs(g) / 20);
    const double A0 = sh.A0, A1 = sh.A1;
    w.g = g, w.G = G;

    // 2. Matched numerator: DC, Nyquist, centre.
    const double B0 = A0;
    const double nrq = sh.nyqRq, nd = sh.nyqD;
    const double B1 = A1 * ((G * G * nrq * nrq + nd * nd) / (nd * nd + nrq * nrq));
    w.B0 = B0, w.B1 = B1;
    w.B2 = (sh.Pc * G * G - sh.c0 * B0 - sh.c1 * B1) / sh.c2;

    // 3. Targets at the check points (all 16; only those up to 0.45 fs count).
    for (int i = 0; i < 16; ++i) {
        const double rq = sh.ckRq[i];
        const double M = (G * G * rq * rq + sh.ckDd[i]) / sh.ckDen[i];
        w.ct[i] = sh.ckP[i] * M;
    }
    if (g == 0) return;

    // 5. Weighted (relative-error) least squares for B1, B2 with B0 fixed: targets,
    // residuals and weights point by point (a loop that vectorises).
    const double G2 = G * G;
    for (int j = 0; j < NFIT; ++j) {
        const double rq = sh.fitRq[j];
        const double M = (G2 * rq * rq + sh.fitDd[j]) / sh.fitDen[j];
        const double T = sh.fitP[j] * M;
        w.R[j] = T - sh.fitP0[j] * B0;
        w.W[j] = 1 / (T * T);
    }
}

// The normal-equation sums, in order: the fit is sensitive enough that a low band's
// coefficients, and through its poles near z = 1 the output, follow their rounding.
OEQ_BODY void bellSums(BellWork& w, const DesignShape& sh) {
    double S11 = 0, S12 = 0, S22 = 0, E1 = 0, E2 = 0;
    for (int j = 0; j < NFIT; ++j) {
        const double u = sh.fitU[j], v = sh.fitV[j], wu = w.W[j] * u, wv = w.W[j] * v;
        S11 += wu * u;
        S12 += wu * v;
        S22 += wv * v;
        E1 += wu * w.R[j];
        E2 += wv * w.R[j];
    }
    w.S11 = S11, w.S12 = S12, w.S22 = S22, w.E1 = E1, w.E2 = E2;
}

OEQ_BODY void bellFinish(Biquad& bq, const BellWork& w, const DesignShape& sh,
                         const DesignRate& rate) {
    const double g = w.g, B0 = w.B0;
    double B1 = w.B1, B2 = w.B2;
    const double *cp0 = rate.cp0, *cp1 = rate.cp1, *cp2 = rate.cp2;
    const int nc = rate.nc;
    if (g != 0) {
        const double S11 = w.S11, S12 = w.S12, S22 = w.S22, E1 = w.E1, E2 = w.E2;
        const double det = S11 * S22 - S12 * S12;
        if (std::fabs(det) > 0) {
            const double B1c = (S22 * E1 - S12 * E2) / det / sh.m1;
            const double B2c = (S11 * E2 - S12 * E1) / det / sh.m2;
            const double sq = std::sqrt(B0) + std::sqrt(B1c);
            if (finiteMag(B1c) && finiteMag(B2c) && B1c > 0 && sq * sq / 4 + B2c >= 0 && nc > 0) {
                // 6. Keep whichever has the smaller worst ratio on the check points.
                auto worst = [&](double b1, double b2) __attribute__((always_inline)) {
                    return worstRatio(cp0, cp1, cp2, w.ct, nc, B0, b1, b2);
                };
                if (worst(B1, B2) > worst(B1c, B2c)) {
                    B1 = B1c;
                    B2 = B2c;
                }
            }
        }
    }

    // 7. Factorise the magnitude-squared numerator into coefficients.
    bellSection(bq, B0, B1, B2, sh.a1, sh.a2, g);
}

OEQ_BODY void bellGainBody(Biquad& bq, const DesignShape& sh, double g, const DesignRate& rate) {
    BellWork w;
    bellBegin(w, sh, g);
    if (g != 0) bellSums(w, sh);
    bellFinish(bq, w, sh, rate);
}

// Coefficient c of 1 + c z^-1 whose squared magnitude, normalised to 1 at DC, is 1 + F p.
double firstOrderCoef(double F) {
    if (std::fabs(F) < 1e-9) return -F / 4;
    return (2 * std::sqrt(F + 1) - (2 + F)) / F;
}

// The high shelf's fit grid: 48 points from 20 Hz to min(0.45 fs, 22 kHz), and
// sin^2(pi f / fs) at each.
void fillShelfGrid(double* f, double* p, double fs) {
    const double fmax = 0.45 * fs < 22000 ? 0.45 * fs : 22000;
    for (int j = 0; j < NFIT; ++j) {
        f[j] = 20 * std::pow(fmax / 20, j / 47.0);
        const double s = std::sin(PI * f[j] / fs);
        p[j] = s * s;
    }
}

// The high shelf's least squares of (T - 1) / T = beta (p / T) - alpha p over 20 Hz ..
// fmax, with T(r) = (G r^2 + 1) / (r^2 / G + 1) the prototype's squared magnitude, in
// parts that a batch of bells can run beside its own. The fit is ill-conditioned for low
// corners (T is nearly constant over the grid), so its arithmetic stays exactly as
// written: the regressors four points at a time (vectors), then each point's terms added
// in order (shelfSums), then the solution. The sum of h^2 = p^2 does not depend on the
// gain: the rate's. Where the CPU fuses multiply-adds (F), the quotients by G and by T
// share a reciprocal each (quot; a division is slow beside the bells' work): with p and
// r^2 within [2^-100, 2^100] and G within [1, 2^20], T = (G r^2 + 1) / (r^2 / G + 1) lies
// within [1, G^2] but for rounding, and T - 1 is +0 or at least 2^-53 in magnitude.
template <bool F>
OEQ_BODY void shelfRegressors(double* Es, double* Ys, double G, const DesignShape& sh,
                              const DesignRate& rate) {
    if (F && sh.shelfTame && rate.shelfTame && G >= 1 && G <= 0x1p20) {
        const double rG = 1 / G;
        const v4d Gv = {G, G, G, G}, rGv = {rG, rG, rG, rG};
        for (int j = 0; j < NFIT; j += 4) {
            const v4d p = ld(rate.shelfP + j), r = ld(sh.shelfR + j), r2 = ld(sh.shelfR2 + j);
            const v4d T = (G * r * r + 1) / (quot<F>(r2, Gv, rGv) + 1);
            const v4d rT = 1 / T;
            const v4d E = quot<F>(p, T, rT), Y = quot<F>(T - 1, T, rT);
            __builtin_memcpy(Es + j, &E, sizeof E);
            __builtin_memcpy(Ys + j, &Y, sizeof Y);
        }
        return;
    }
    for (int j = 0; j < NFIT; j += 4) {
        const v4d p = ld(rate.shelfP + j), r = ld(sh.shelfR + j), r2 = ld(sh.shelfR2 + j);
        const v4d T = (G * r * r + 1) / (r2 / G + 1);
        const v4d E = p / T, Y = (T - 1) / T;
        __builtin_memcpy(Es + j, &E, sizeof E);
        __builtin_memcpy(Ys + j, &Y, sizeof Y);
    }
}

struct ShelfSums {
    double S11 = 0, S12 = 0, E1 = 0, E2 = 0;
    OEQ_BODY void add(double e, double p, double y) {
        const double h = -p;
        S11 += e * e;
        S12 += e * h;
        E1 += e * y;
        E2 += h * y;
    }
};

// The section from the sums; band is the shelf, G its linear gain.
OEQ_BODY void shelfSolve(Biquad& bq, const ShelfSums& s, double S22, double G, const Band& band,
                         double fs) {
    const double S11 = s.S11, S12 = s.S12, E1 = s.E1, E2 = s.E2, g = band.gain;
    const double w0 = TWO_PI * band.freq / fs;
    const double sG = std::sqrt(G);
    double b0, b1, a1;
    const double det = S11 * S22 - S12 * S12;
    const double beta = (S22 * E1 - S12 * E2) / det;
    const double alpha = (S11 * E2 - S12 * E1) / det;
    if (std::isfinite(beta) && std::isfinite(alpha) && beta > -1 && alpha > -1) {
        a1 = firstOrderCoef(alpha);
        double c1 = firstOrderCoef(beta);
        double k = (1 + a1) / (1 + c1);
        b0 = k, b1 = k * c1;
    } else {
        double p = std::exp(-w0 * sG), z = std::exp(-w0 / sG);
        double k = (1 - p) / (1 - z);
        b0 = k, b1 = -k * z, a1 = -p;
    }
    if (g >= 0) {
        bq.b0 = b0, bq.b1 = b1, bq.a1 = a1;
    } else {
        bq.b0 = 1 / b0, bq.b1 = a1 / b0, bq.a1 = b1 / b0;
    }
    bq.b2 = 0, bq.a2 = 0;
}

// A shelf; sh holds the high shelf's frequency ratios on its fit grid.
OEQ_BODY void shelfBody(Biquad& bq, const DesignShape& sh, const Band& band,
                        const DesignRate& rate) {
    const double g = band.gain;
    if (std::fabs(g) <= 0.0001) {
        bq.b0 = 1, bq.b1 = 0, bq.b2 = 0, bq.a1 = 0, bq.a2 = 0;
        return;
    }
    const double f0 = band.freq, fs = rate.fs;
    const double w0 = TWO_PI * f0 / fs;
    const double G = std::pow(10.0, std::fabs(g) / 20);
    const double sG = std::sqrt(G);
    if (band.kind != LowShelf) {
        double Es[NFIT], Ys[NFIT];
        shelfRegressors<false>(Es, Ys, G, sh, rate);
        ShelfSums sums;
        for (int j = 0; j < NFIT; ++j) sums.add(Es[j], rate.shelfP[j], Ys[j]);
        shelfSolve(bq, sums, rate.shelfS22, G, band, fs);
        return;
    }
    // Pole-zero matching; DC gain exactly G.
    double p = std::exp(-w0 / sG), z = std::exp(-w0 * sG);
    double k = G * (1 - p) / (1 - z);
    double b0 = k, b1 = -k * z, a1 = -p;
    if (g >= 0) {
        bq.b0 = b0, bq.b1 = b1, bq.a1 = a1;
    } else {
        bq.b0 = 1 / b0, bq.b1 = a1 / b0, bq.a1 = b1 / b0;
    }
    bq.b2 = 0, bq.a2 = 0;
}

// Four bells of gains g[0..3] through the kept shapes in lanes, one per lane: each lane
// makes the same operations in the same order as bellBegin, bellSums and bellFinish (and
// bellSection) for its bell, so gives the same bits. The points' values go straight into
// the sums; the choice between the numerators and the factorisation run in the lanes too.
// A fifth band designed alongside four bells in lanes, its steps between theirs: its
// chains of dependent additions (the sums of its fit) run beside the bells' work.
struct Extra {
    Biquad* q = nullptr;
    const Band* band = nullptr;      // a high shelf (above the identity's threshold) or a bell
    const DesignShape* sh = nullptr; // its kept shape
};

// X: no fifth band (0), a high shelf (1), or a fifth bell (2). F: the build fuses
// multiply-adds (quot).
template <int X, bool F>
OEQ_BODY void bellLanesBody(Biquad* const* bq, const double* g, const ShapeLanes& L,
                            const DesignRate& rate, int m, const Extra& x) {
    double Gs[4]; // lanes past m repeat the first bell
    for (int l = 0; l < 4; ++l) Gs[l] = l < m ? std::pow(10.0, std::fabs(g[l]) / 20) : Gs[0];
    double Gsh = 0;
    double Es[X == 1 ? NFIT : 1], Ys[X == 1 ? NFIT : 1];
    BellWork w5;
    if constexpr (X == 1) {
        Gsh = std::pow(10.0, std::fabs(x.band->gain) / 20);
        shelfRegressors<F>(Es, Ys, Gsh, *x.sh, rate);
    } else if constexpr (X == 2) {
        bellBegin(w5, *x.sh, x.band->gain);
        if (x.band->gain == 0) // no fit: zero weights make harmless sums (not read)
            for (int j = 0; j < NFIT; ++j) w5.R[j] = w5.W[j] = 0;
    }
    double F11 = 0, F12 = 0, F22 = 0, F1 = 0, F2 = 0; // the fifth bell's sums
    // Vectors of values worked out lane by lane are built from them in registers: stored
    // one by one and loaded whole, the load would wait for the stores.
    const v4d G = {Gs[0], Gs[1], Gs[2], Gs[3]};
    const v4d A1 = ld(L.A1);

    // 2. Matched numerator: DC, Nyquist, centre.
    const v4d B0 = ld(L.A0);
    const v4d nrq = ld(L.nyqRq), nd = ld(L.nyqD);
    const v4d B1m = A1 * ((G * G * nrq * nrq + nd * nd) / (nd * nd + nrq * nrq));
    const v4d B2m = (ld(L.Pc) * G * G - ld(L.c0) * B0 - ld(L.c1) * B1m) / ld(L.c2);

    // 3. Targets at the check points that count.
    const int nc = rate.nc;
    v4d ct[16];
    for (int i = 0; i < nc; ++i) {
        const v4d rq = ld(L.ckRq[i]);
        const v4d M = (G * G * rq * rq + ld(L.ckDd[i])) / ld(L.ckDen[i]);
        ct[i] = ld(L.ckP[i]) * M;
    }

    // 5. Weighted least squares: each point's target, residual and weight, and its terms
    // of the normal-equation sums, added in order.
    // The targets first: two divisions a point in one chain keep too few in flight.
    const v4d G2 = G * G;
    v4d Ts[NFIT];
    for (int j = 0; j < NFIT; ++j) {
        const ShapeLanes::Fit& p = L.fit[j];
        const v4d rq = ld(p.rq);
        const v4d M = (G2 * rq * rq + ld(p.dd)) / ld(p.den);
        Ts[j] = ld(p.p) * M;
    }
    v4d S11 = {}, S12 = {}, S22 = {}, E1 = {}, E2 = {};
    ShelfSums shs;
    for (int j = 0; j < NFIT; ++j) {
        if constexpr (X == 1) shs.add(Es[j], rate.shelfP[j], Ys[j]);
        if constexpr (X == 2) { // as bellSums
            const double u = x.sh->fitU[j], v = x.sh->fitV[j], wu = w5.W[j] * u, wv = w5.W[j] * v;
            F11 += wu * u;
            F12 += wu * v;
            F22 += wv * v;
            F1 += wu * w5.R[j];
            F2 += wv * w5.R[j];
        }
        const ShapeLanes::Fit& p = L.fit[j];
        const v4d T = Ts[j];
        const v4d R = T - ld(p.r0);
        const v4d W = 1 / (T * T);
        const v4d u = ld(p.u), v = ld(p.v), wu = W * u, wv = W * v;
        S11 += wu * u;
        S12 += wu * v;
        S22 += wv * v;
        E1 += wu * R;
        E2 += wv * R;
    }
    const v4d det = S11 * S22 - S12 * S12;
    const v4d B1c = (S22 * E1 - S12 * E2) / det / ld(L.m1);
    const v4d B2c = (S11 * E2 - S12 * E1) / det / ld(L.m2);
    if constexpr (X == 1) shelfSolve(*x.q, shs, rate.shelfS22, Gsh, *x.band, rate.fs);
    if constexpr (X == 2) {
        w5.S11 = F11, w5.S12 = F12, w5.S22 = F22, w5.E1 = F1, w5.E2 = F2;
        bellFinish(*x.q, w5, *x.sh, rate);
    }

    // Which lanes may take the fit (as bellFinish asks before it compares).
    v4m ok4 = {};
    for (int l = 0; l < 4; ++l) {
        bool ok = g[l] != 0 && std::fabs(det[l]) > 0 && finiteMag(B1c[l]) && finiteMag(B2c[l]) &&
                  B1c[l] > 0 && nc > 0;
        if (ok) {
            const double sq = L.sA0[l] + std::sqrt(B1c[l]);
            ok = sq * sq / 4 + B2c[l] >= 0;
        }
        ok4[l] = ok ? -1 : 0;
    }

    // 6. The worst ratio on the check points of either numerator (as bellFinish: the
    // largest of 1 and the ratios, 1e9 if some N is not positive), and the choice.
    v4d em = {1, 1, 1, 1}, ec = {1, 1, 1, 1};
    v4m badm = {}, badc = {};
    for (int i = 0; i < nc; ++i) {
        const double p0 = rate.cp0[i], p1 = rate.cp1[i], p2 = rate.cp2[i];
        const v4d t = ct[i];
        const v4d Nm = p0 * B0 + p1 * B1m + p2 * B2m;
        const v4d Nc = p0 * B0 + p1 * B1c + p2 * B2c;
        const v4d rm = (Nm > t ? Nm : t) / (Nm > t ? t : Nm);
        const v4d rc = (Nc > t ? Nc : t) / (Nc > t ? t : Nc);
        em = rm > em ? rm : em;
        ec = rc > ec ? rc : ec;
        badm |= ~(Nm > 0);
        badc |= ~(Nc > 0);
    }
    const v4d big = {1e9, 1e9, 1e9, 1e9};
    const v4d wm = badm != 0 ? big : em, wc = badc != 0 ? big : ec;
    const v4m take = ok4 & (wm > wc);
    const v4d B1 = take ? B1c : B1m, B2 = take ? B2c : B2m;

    // 7. Factorise (bellSection).
    const v4d sB0 = ld(L.sA0);
    const v4d sB1 = {std::sqrt(B1[0]), std::sqrt(B1[1]), std::sqrt(B1[2]), std::sqrt(B1[3])};
    const v4d V = (sB0 + sB1) / 2;
    const v4d Dq = V * V + B2;
    auto sD = [&Dq](int l) __attribute__((always_inline)) {
        return Dq[l] > 0 ? std::sqrt(Dq[l]) : 0;
    };
    const v4d b0 = (V + v4d{sD(0), sD(1), sD(2), sD(3)}) / 2;
    const v4d b1 = (sB0 - sB1) / 2;
    const v4d b2 = V - b0;
    const v4d a1 = ld(L.a1), a2 = ld(L.a2);
    const v4d i0 = 1 / b0, ia1 = a1 / b0, ia2 = a2 / b0, ib1 = b1 / b0, ib2 = b2 / b0;
    for (int l = 0; l < m; ++l) {
        Biquad& q = *bq[l];
        if (g[l] >= 0) {
            q.b0 = b0[l], q.b1 = b1[l], q.b2 = b2[l], q.a1 = a1[l], q.a2 = a2[l];
        } else {
            q.b0 = i0[l], q.b1 = ia1[l], q.b2 = ia2[l], q.a1 = ib1[l], q.a2 = ib2[l];
        }
    }
}

// Whether a bell is designed through its shape sh: when sh holds the band's shape, or
// when the band's frequency and Q are those of the last design through sh (they have come
// to rest: the shape is worked out and kept). A band whose frequency or Q moved since is
// designed in one pass (bellFusedBody), and its shape is worked out only once they stop.
OEQ_BODY bool keepShape(DesignShape& sh, const Band& band, const DesignRate& rate, bool exact) {
    const bool same =
        sh.freq == band.freq && sh.q == band.q && sh.kind == band.kind && sh.fs == rate.fs;
    if (same && sh.valid) return true;
    if (!same && !exact) {
        sh.freq = band.freq, sh.q = band.q, sh.kind = band.kind, sh.fs = rate.fs;
        sh.valid = false;
        ++sh.serial;
        return false;
    }
    if (band.kind == Bell) {
        bellShapeBody(sh, band.freq, band.q, rate, exact);
    } else if (band.kind != LowShelf) {
        bool tame = true;
        for (int j = 0; j < NFIT; ++j) {
            const double r = rate.shelfF[j] / band.freq;
            sh.shelfR[j] = r, sh.shelfR2[j] = r * r;
            tame = tame && r * r >= 0x1p-100 && r * r <= 0x1p100;
        }
        sh.shelfTame = tame;
    }
    sh.freq = band.freq, sh.q = band.q, sh.kind = band.kind, sh.fs = rate.fs;
    sh.valid = true;
    ++sh.serial;
    return true;
}

OEQ_BODY void designBody(Biquad& bq, const Band& band, const DesignRate& rate, DesignShape& sh,
                         bool exact) {
    if (band.kind != Bell) { // a shelf's shape is a division per point: kept at once
        if (!keepShape(sh, band, rate, exact)) keepShape(sh, band, rate, exact);
        shelfBody(bq, sh, band, rate);
    } else if (keepShape(sh, band, rate, exact)) {
        bellGainBody(bq, sh, band.gain, rate);
    } else {
        bellFusedBody(bq, band, rate.fs, &rate);
    }
}

void fillBellGridBase(BellGrid& g, double fmin, double fmax, double fs, bool exact) {
    fillBellGridBody(g, fmin, fmax, fs, exact);
}
__attribute__((target("avx2"))) void fillBellGridAvx2(BellGrid& g, double fmin, double fmax,
                                                      double fs, bool exact) {
    fillBellGridBody(g, fmin, fmax, fs, exact);
}
// Highest band frequency a design at rate fs takes, as a fraction of fs: the top of the
// fits and check points. A band above it (Mid 3 at 25 kHz with the sections at 2 kHz) is
// designed there instead, just below the Nyquist frequency: above that its poles would
// fold back and its matched points coincide, so its level would be anything.
constexpr double TOP_FREQ = 0.45;

Band heldBelowTop(const Band& band, double fs) {
    Band b = band;
    if (b.freq > TOP_FREQ * fs) b.freq = TOP_FREQ * fs;
    return b;
}

// Lane l of lanes from shape sh (kept, a bell's).
void fillLane(ShapeLanes& L, int l, const DesignShape& sh) {
    L.A0[l] = sh.A0, L.A1[l] = sh.A1, L.a1[l] = sh.a1, L.a2[l] = sh.a2;
    L.sA0[l] = std::sqrt(sh.A0);
    L.nyqRq[l] = sh.nyqRq, L.nyqD[l] = sh.nyqD;
    L.c0[l] = sh.c0, L.c1[l] = sh.c1, L.c2[l] = sh.c2, L.Pc[l] = sh.Pc;
    L.m1[l] = sh.m1, L.m2[l] = sh.m2;
    for (int i = 0; i < 16; ++i) {
        L.ckRq[i][l] = sh.ckRq[i], L.ckDd[i][l] = sh.ckDd[i];
        L.ckDen[i][l] = sh.ckDen[i], L.ckP[i][l] = sh.ckP[i];
    }
    for (int j = 0; j < NFIT; ++j) {
        ShapeLanes::Fit& p = L.fit[j];
        p.rq[l] = sh.fitRq[j], p.dd[l] = sh.fitDd[j], p.den[l] = sh.fitDen[j];
        p.p[l] = sh.fitP[j], p.r0[l] = sh.fitP0[j] * sh.A0;
        p.u[l] = sh.fitU[j], p.v[l] = sh.fitV[j];
    }
    L.from[l] = &sh;
    L.serial[l] = sh.serial;
}

// n (0..5) bells at once, each as designBody would design it: those whose frequency or Q
// moved in one pass, up to four through their kept shapes in lanes, a fifth beside them;
// and a shelf, if given, beside them too when it is a high shelf (else on its own). F:
// the build fuses multiply-adds (quot).
template <bool F>
OEQ_BODY void bellsBody(Biquad* const* bq, const Band* bands, const DesignRate& rate,
                        DesignShape* const* sh, int n, ShapeLanes& lanes, Biquad* shelfQ,
                        const Band* shelf, DesignShape* shelfSh) {
    // A shelf as designBody designs it: its shape is kept at once. A high shelf that is
    // not the identity runs beside the bells when they run in lanes.
    Band sb;
    bool beside = false;
    if (shelf) {
        sb = heldBelowTop(*shelf, rate.fs);
        if (!keepShape(*shelfSh, sb, rate, false)) keepShape(*shelfSh, sb, rate, false);
        beside = sb.kind == HighShelf && std::fabs(sb.gain) > 0.0001;
    }
    int kept[5];
    int m = 0;
    for (int k = 0; k < n; ++k) {
        Band b = heldBelowTop(bands[k], rate.fs);
        b.kind = Bell;
        if (keepShape(*sh[k], b, rate, false))
            kept[m++] = k;
        else
            bellFusedBody(*bq[k], b, rate.fs, &rate);
    }
    if (m == 1) bellGainBody(*bq[kept[0]], *sh[kept[0]], bands[kept[0]].gain, rate);
    const int side = m < 2 ? 0 : m < 4 ? m : 4;
    if (shelf && (side == 0 || !beside || m == 5)) shelfBody(*shelfQ, *shelfSh, sb, rate);
    if (side > 0) {
        Biquad* q[4];
        double g[4];
        for (int l = 0; l < 4; ++l) { // lanes left over: the first bell again, not written
            const int k = kept[l < side ? l : 0];
            const DesignShape& s = *sh[k];
            if (lanes.from[l] != &s || lanes.serial[l] != s.serial) fillLane(lanes, l, s);
            q[l] = bq[k], g[l] = bands[k].gain;
        }
        Extra x;
        if (m == 5) { // a fifth bell (then the shelf, if any, ran on its own above)
            x.q = bq[kept[4]], x.band = &bands[kept[4]], x.sh = sh[kept[4]];
            bellLanesBody<2, F>(q, g, lanes, rate, side, x);
        } else if (shelf && beside) {
            x.q = shelfQ, x.band = &sb, x.sh = shelfSh;
            bellLanesBody<1, F>(q, g, lanes, rate, side, x);
        } else {
            bellLanesBody<0, F>(q, g, lanes, rate, side, x);
        }
    }
}
void bellsBase(Biquad* const* bq, const Band* bands, const DesignRate& rate, DesignShape* const* sh,
               int n, ShapeLanes& lanes, Biquad* shelfQ, const Band* shelf, DesignShape* shelfSh) {
    bellsBody<false>(bq, bands, rate, sh, n, lanes, shelfQ, shelf, shelfSh);
}
// The one build with fused multiply-adds: only those written out (quot), none contracted
// from a product and a sum (design.cpp is compiled with -ffp-contract=off).
__attribute__((target("avx2,fma"))) void bellsAvx2(Biquad* const* bq, const Band* bands,
                                                   const DesignRate& rate, DesignShape* const* sh,
                                                   int n, ShapeLanes& lanes, Biquad* shelfQ,
                                                   const Band* shelf, DesignShape* shelfSh) {
    bellsBody<true>(bq, bands, rate, sh, n, lanes, shelfQ, shelf, shelfSh);
}

void designBase(Biquad& bq, const Band& band, const DesignRate& rate, DesignShape& sh, bool exact) {
    designBody(bq, band, rate, sh, exact);
}
__attribute__((target("avx2"))) void
designAvx2(Biquad& bq, const Band& band, const DesignRate& rate, DesignShape& sh, bool exact) {
    designBody(bq, band, rate, sh, exact);
}

// Asked once, when the library is loaded; a design then costs one load and a branch. A
// design made before this is set (from another file's static constructor) takes the
// baseline build, which gives the same results. OEQ_DESIGN=0 keeps the baseline build, to
// check it on a newer CPU (as OEQ_KERNEL does for the inner loop).
int detectLevel() {
    __builtin_cpu_init();
    const char* cap = std::getenv("OEQ_DESIGN");
    if ((cap && cap[0] == '0' && cap[1] == 0) || !__builtin_cpu_supports("avx2")) return 0;
    return __builtin_cpu_supports("fma") ? 2 : 1;
}
const int level = detectLevel();
const bool haveAvx2 = level >= 1;
const bool haveAvx2Fma = level >= 2; // the bells in lanes' build

void fillBellGrid(BellGrid& g, double fmin, double fmax, double fs, bool exact) {
    if (haveAvx2)
        fillBellGridAvx2(g, fmin, fmax, fs, exact);
    else
        fillBellGridBase(g, fmin, fmax, fs, exact);
}

void designWith(Biquad& bq, const Band& band, const DesignRate& rate, DesignShape& sh, bool exact) {
    const Band b = heldBelowTop(band, rate.fs);
    if (haveAvx2)
        designAvx2(bq, b, rate, sh, exact);
    else
        designBase(bq, b, rate, sh, exact);
}
} // namespace

void DesignRate::prepare(double sampleRate) {
    fs = sampleRate;
    nc = 0;
    for (; nc < 16 && FK[nc] <= 0.45 * fs; ++nc) {
        const double s = std::sin(PI * FK[nc] / fs);
        cp1[nc] = s * s, cp0[nc] = 1 - cp1[nc], cp2[nc] = 4 * cp0[nc] * cp1[nc];
    }
    for (int i = nc; i < 16; ++i) cp0[i] = 1, cp1[i] = 0, cp2[i] = 0; // unused padding
    BellGrid g;
    fillBellGrid(g, 10, std::fmin(0.45 * fs, 22000), fs, true);
    for (int j = 0; j < NFIT; ++j) {
        bellF[j] = g.f[j], bellP0[j] = g.p0[j], bellP1[j] = g.p1[j], bellP2[j] = g.p2[j];
        bellU[j] = g.u[j], bellV[j] = g.v[j];
    }
    bellM1 = g.m1, bellM2 = g.m2;
    fillShelfGrid(shelfF, shelfP, fs);
    shelfS22 = 0;
    shelfTame = true;
    for (int j = 0; j < NFIT; ++j) {
        shelfS22 += shelfP[j] * shelfP[j];
        shelfTame = shelfTame && shelfP[j] >= 0x1p-100 && shelfP[j] <= 0x1p100;
    }
}

int checkPoints(double sampleRate) {
    int n = 0;
    while (n < 16 && FK[n] <= 0.45 * sampleRate) ++n;
    return n;
}

// A plain call works out the rate's tables itself, and a fit grid that moves with f0
// exactly (pow and sin).
void design(Biquad& bq, const Band& band, double sampleRate) {
    DesignRate rate;
    rate.prepare(sampleRate);
    DesignShape sh;
    designWith(bq, band, rate, sh, true);
}

void design(Biquad& bq, const Band& band, const DesignRate& rate) {
    DesignShape sh;
    designWith(bq, band, rate, sh, false);
}

void design(Biquad& bq, const Band& band, const DesignRate& rate, DesignShape& shape) {
    designWith(bq, band, rate, shape, false);
}

void designBells(Biquad* const* bq, const Band* bands, const DesignRate& rate,
                 DesignShape* const* shapes, int n, ShapeLanes& lanes, Biquad* shelfQ,
                 const Band* shelf, DesignShape* shelfShape) {
    if (n < 0 || n > 5 || (n == 0 && !shelf)) return;
    if (!shelfQ || !shelfShape) shelf = nullptr;
    if (shelf && shelf->kind == Bell) { // not a shelf: designed on its own
        design(*shelfQ, *shelf, rate, *shelfShape);
        shelf = nullptr;
        if (n == 0) return;
    }
    if (haveAvx2Fma)
        bellsAvx2(bq, bands, rate, shapes, n, lanes, shelfQ, shelf, shelfShape);
    else
        bellsBase(bq, bands, rate, shapes, n, lanes, shelfQ, shelf, shelfShape);
}

void designBells(Biquad* const* bq, const Band* bands, const DesignRate& rate,
                 DesignShape* const* shapes, int n) {
    ShapeLanes lanes;
    designBells(bq, bands, rate, shapes, n, lanes);
}

} // namespace oeq
