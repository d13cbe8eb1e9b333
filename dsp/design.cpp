// Magnitude-matched section design. Bells: impulse-invariant poles, numerator fitted in
// the magnitude-squared domain (three-point match or weighted least squares, whichever
// is closer on the check frequencies). Shelves: first order; cuts are exact reciprocals.
//
// Speed: a design runs on the audio thread every 16 internal samples per gliding band.
// What depends on the rate alone (check points, the fixed fit grids) comes from a
// DesignRate; the bell grid that moves with f0 is a geometric series, built by running
// products, with sin^2 from a short odd polynomial (accurate to rounding on the grid's
// range, 0 .. 0.45 pi) instead of 48 calls of pow and sin.
#include <cmath>

#include "dsp/biquad.h"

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

// Squared magnitude of the bell prototype at r = f / f0, for linear peak gain G.
double bellM(double r, double G, double Q) {
    double rq = r / Q, d = 1 - r * r;
    return (G * G * rq * rq + d * d) / (d * d + rq * rq);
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

OEQ_BODY void designBellBody(Biquad& bq, const Band& band, double fs, const DesignRate* rate) {
    const double f0 = band.freq, Q = band.q, g = band.gain;
    const double w0 = TWO_PI * f0 / fs;
    const double G = std::pow(10.0, std::fabs(g) / 20);

    // 1. Poles by impulse invariance.
    const double zeta = 1 / (2 * Q);
    const double D = std::exp(-zeta * w0);
    const double a1 = zeta <= 1 ? -2 * D * std::cos(w0 * std::sqrt(1 - zeta * zeta))
                                : -2 * D * std::cosh(w0 * std::sqrt(zeta * zeta - 1));
    const double a2 = D * D;
    const double A0 = (1 + a1 + a2) * (1 + a1 + a2);
    const double A1 = (1 - a1 + a2) * (1 - a1 + a2);
    const double A2 = -4 * a2;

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
                // Error: the largest of 1 and max(N/T, T/N) over the check points, 1e9 if
                // some N is not positive. Ratios of all 16 first (vectorises), then the max.
                auto worst = [&](double b1, double b2) __attribute__((always_inline)) {
                    double ratio[16], bad[16];
                    for (int i = 0; i < 16; ++i) {
                        const double N = cp0[i] * B0 + cp1[i] * b1 + cp2[i] * b2;
                        const double a = N / ct[i], b = ct[i] / N;
                        ratio[i] = a > b ? a : b; // fmax for these positive ratios
                        bad[i] = N > 0 ? 0 : 1;
                    }
                    double e = 1;
                    for (int i = 0; i < nc; ++i) {
                        if (bad[i] != 0) return 1e9;
                        e = ratio[i] > e ? ratio[i] : e;
                    }
                    return e;
                };
                if (worst(B1, B2) > worst(B1c, B2c)) {
                    B1 = B1c;
                    B2 = B2c;
                }
            }
        }
    }

    // 7. Factorise the magnitude-squared numerator into coefficients.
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

OEQ_BODY void designShelfBody(Biquad& bq, const Band& band, double fs, const DesignRate* rate) {
    const double g = band.gain;
    if (std::fabs(g) <= 0.0001) {
        bq.b0 = 1, bq.b1 = 0, bq.b2 = 0, bq.a1 = 0, bq.a2 = 0;
        return;
    }
    const double f0 = band.freq;
    const double w0 = TWO_PI * f0 / fs;
    const double G = std::pow(10.0, std::fabs(g) / 20);
    const double sG = std::sqrt(G);
    double b0, b1, a1;
    if (band.kind == LowShelf) {
        // Pole-zero matching; DC gain exactly G.
        double p = std::exp(-w0 / sG), z = std::exp(-w0 * sG);
        double k = G * (1 - p) / (1 - z);
        b0 = k, b1 = -k * z, a1 = -p;
    } else {
        // Least squares of (T - 1) / T = beta (p / T) - alpha p over 20 Hz .. fmax, with
        // T(r) = (G r^2 + 1) / (r^2 / G + 1) the prototype's squared magnitude.
        // The fit is ill-conditioned for low corners (T is nearly constant over the grid),
        // so its arithmetic stays exactly as written: only the grid is cached.
        double lf[NFIT], lp[NFIT];
        const double *ff = lf, *pp = lp;
        if (rate) {
            ff = rate->shelfF, pp = rate->shelfP;
        } else {
            fillShelfGrid(lf, lp, fs);
        }
        double S11 = 0, S12 = 0, S22 = 0, E1 = 0, E2 = 0;
        for (int j = 0; j < NFIT; ++j) {
            const double p = pp[j];
            const double r = ff[j] / f0;
            const double T = (G * r * r + 1) / (r * r / G + 1);
            const double e = p / T, h = -p, y = (T - 1) / T;
            S11 += e * e;
            S12 += e * h;
            S22 += h * h;
            E1 += e * y;
            E2 += h * y;
        }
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
    }
    if (g >= 0) {
        bq.b0 = b0, bq.b1 = b1, bq.a1 = a1;
    } else {
        bq.b0 = 1 / b0, bq.b1 = a1 / b0, bq.a1 = b1 / b0;
    }
    bq.b2 = 0, bq.a2 = 0;
}

OEQ_BODY void designBody(Biquad& bq, const Band& band, double fs, const DesignRate* rate) {
    if (band.kind == Bell)
        designBellBody(bq, band, fs, rate);
    else
        designShelfBody(bq, band, fs, rate);
}

void fillBellGridBase(BellGrid& g, double fmin, double fmax, double fs, bool exact) {
    fillBellGridBody(g, fmin, fmax, fs, exact);
}
__attribute__((target("avx2"))) void fillBellGridAvx2(BellGrid& g, double fmin, double fmax,
                                                      double fs, bool exact) {
    fillBellGridBody(g, fmin, fmax, fs, exact);
}
void designBase(Biquad& bq, const Band& band, double fs, const DesignRate* rate) {
    designBody(bq, band, fs, rate);
}
__attribute__((target("avx2"))) void designAvx2(Biquad& bq, const Band& band, double fs,
                                                const DesignRate* rate) {
    designBody(bq, band, fs, rate);
}

// Asked once, when the library is loaded; a design then costs one load and a branch. A
// design made before this is set (from another file's static constructor) takes the
// baseline build, which gives the same results.
bool detectAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}
const bool haveAvx2 = detectAvx2();

void fillBellGrid(BellGrid& g, double fmin, double fmax, double fs, bool exact) {
    if (haveAvx2)
        fillBellGridAvx2(g, fmin, fmax, fs, exact);
    else
        fillBellGridBase(g, fmin, fmax, fs, exact);
}

// Highest band frequency a design at rate fs takes, as a fraction of fs: the top of the
// fits and check points. A band above it (Mid 3 at 25 kHz with the sections at 2 kHz) is
// designed there instead, just below the Nyquist frequency: above that its poles would
// fold back and its matched points coincide, so its level would be anything.
constexpr double TOP_FREQ = 0.45;

void designWith(Biquad& bq, const Band& band, double fs, const DesignRate* rate) {
    Band b = band;
    if (b.freq > TOP_FREQ * fs) b.freq = TOP_FREQ * fs;
    if (haveAvx2)
        designAvx2(bq, b, fs, rate);
    else
        designBase(bq, b, fs, rate);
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
}

int checkPoints(double sampleRate) {
    int n = 0;
    while (n < 16 && FK[n] <= 0.45 * sampleRate) ++n;
    return n;
}

void design(Biquad& bq, const Band& band, double sampleRate) {
    designWith(bq, band, sampleRate, nullptr);
}

void design(Biquad& bq, const Band& band, const DesignRate& rate) {
    designWith(bq, band, rate.fs, &rate);
}

} // namespace oeq
