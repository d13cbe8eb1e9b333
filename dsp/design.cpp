// Magnitude-matched section design. Bells: impulse-invariant poles, numerator fitted in
// the magnitude-squared domain (three-point match or weighted least squares, whichever
// is closer on the check frequencies). Shelves: first order; cuts are exact reciprocals.
#include <cmath>

#include "dsp/biquad.h"

namespace oeq {

namespace {
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
constexpr double DBL_MAXV = 1.7976931348623157e308;

// Check frequencies, Hz: 20 * 1100^(i/15) to two decimals.
const double FK[16] = {20.0,    31.9,    50.88,   81.15,   129.44,  206.46,   329.3,    525.23,
                       837.73,  1336.18, 2131.2,  3399.26, 5421.81, 8647.76, 13793.14, 22000.0};

// Squared magnitude of the bell prototype at r = f / f0, for linear peak gain G.
double bellM(double r, double G, double Q) {
    double rq = r / Q, d = 1 - r * r;
    return (G * G * rq * rq + d * d) / (d * d + rq * rq);
}

bool finiteMag(double v) { return v == v && std::fabs(v) <= DBL_MAXV; }

struct Pw {
    double p0, p1, p2;
};
Pw pweights(double w) {
    double s = std::sin(w / 2);
    double p1 = s * s, p0 = 1 - p1;
    return {p0, p1, 4 * p0 * p1};
}

void designBell(Biquad& bq, const Band& band, double fs) {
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
    const Pw c = pweights(w0);
    double B2 = ((A0 * c.p0 + A1 * c.p1 + A2 * c.p2) * G * G - c.p0 * B0 - c.p1 * B1) / c.p2;

    // 3. Check points up to 0.45 fs.
    double cp0[16], cp1[16], cp2[16], ct[16];
    int nc = 0;
    for (int i = 0; i < 16 && FK[i] <= 0.45 * fs; ++i) {
        double s = std::sin(PI * FK[i] / fs);
        double p1 = s * s, p0 = 1 - p1, p2 = 4 * p0 * p1;
        cp0[nc] = p0;
        cp1[nc] = p1;
        cp2[nc] = p2;
        ct[nc] = (A0 * p0 + A1 * p1 + A2 * p2) * bellM(FK[i] / f0, G, Q);
        ++nc;
    }

    if (g != 0) {
        // 5. Weighted (relative-error) least squares for B1, B2 with B0 fixed.
        const double fmin = std::fmax(f0 / 30, 10), fmax = std::fmin(0.45 * fs, 22000);
        double P0[48], P1[48], P2[48], R[48], W[48];
        double m1 = 0, m2 = 0;
        for (int j = 0; j < 48; ++j) {
            double f = fmin * std::pow(fmax / fmin, j / 47.0);
            Pw p = pweights(TWO_PI * f / fs);
            double T = (A0 * p.p0 + A1 * p.p1 + A2 * p.p2) * bellM(f / f0, G, Q);
            P0[j] = p.p0;
            P1[j] = p.p1;
            P2[j] = p.p2;
            R[j] = T - p.p0 * B0;
            W[j] = 1 / (T * T);
            if (p.p1 > m1) m1 = p.p1;
            if (p.p2 > m2) m2 = p.p2;
        }
        double S11 = 0, S12 = 0, S22 = 0, E1 = 0, E2 = 0;
        for (int j = 0; j < 48; ++j) {
            double u = P1[j] / m1, v = P2[j] / m2;
            S11 += W[j] * u * u;
            S12 += W[j] * u * v;
            S22 += W[j] * v * v;
            E1 += W[j] * u * R[j];
            E2 += W[j] * v * R[j];
        }
        (void)P0;
        const double det = S11 * S22 - S12 * S12;
        if (std::fabs(det) > 0) {
            const double B1c = (S22 * E1 - S12 * E2) / det / m1;
            const double B2c = (S11 * E2 - S12 * E1) / det / m2;
            const double sq = std::sqrt(B0) + std::sqrt(B1c);
            if (finiteMag(B1c) && finiteMag(B2c) && B1c > 0 && sq * sq / 4 + B2c >= 0 && nc > 0) {
                // 6. Keep whichever has the smaller worst ratio on the check points.
                auto worst = [&](double b1, double b2) {
                    double e = 1;
                    for (int i = 0; i < nc; ++i) {
                        double N = cp0[i] * B0 + cp1[i] * b1 + cp2[i] * b2;
                        if (!(N > 0)) return 1e9;
                        e = std::fmax(e, std::fmax(N / ct[i], ct[i] / N));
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

void designShelf(Biquad& bq, const Band& band, double fs) {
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
        // Least squares of (T - 1) / T = beta (p / T) - alpha p over 20 Hz .. fmax.
        const double fmax = 0.45 * fs < 22000 ? 0.45 * fs : 22000;
        double S11 = 0, S12 = 0, S22 = 0, E1 = 0, E2 = 0;
        for (int j = 0; j < 48; ++j) {
            double f = 20 * std::pow(fmax / 20, j / 47.0);
            double s = std::sin(PI * f / fs);
            double p = s * s;
            double r = f / f0;
            double T = (G * r * r + 1) / (r * r / G + 1);
            double e = p / T, h = -p, y = (T - 1) / T;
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
} // namespace

int checkPoints(double sampleRate) {
    int n = 0;
    while (n < 16 && FK[n] <= 0.45 * sampleRate) ++n;
    return n;
}

void design(Biquad& bq, const Band& band, double sampleRate) {
    if (band.kind == Bell)
        designBell(bq, band, sampleRate);
    else
        designShelf(bq, band, sampleRate);
}

} // namespace oeq
