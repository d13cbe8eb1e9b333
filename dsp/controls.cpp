/*
 * Turns normalised faceplate positions into filter bands through fixed tables and knob laws. Gain
 * and mid-frequency knobs go through a monotone cubic (pchip) over seven-point tables, so their
 * curves never overshoot between points; mid Q is geometric in knob travel. bands() gathers these
 * into the five bands the equaliser and display use.
 */
#include "dsp/controls.h"

#include <cmath>

namespace oeq {

const double MID_LO[3] = {20, 60, 250};
const double MID_HI[3] = {2000, 7000, 25000};
const double LOW_F[4] = {40, 60, 100, 160};
const double HIGH_F[4] = {20000, 12000, 8000, 4000};
const double RANGE_DB[3] = {6, 12, 20};

namespace {
// Gain law: knob travel (-1..+1) to fraction of full scale. Odd-symmetric.
const double GX[7] = {-1, -2.0 / 3, -1.0 / 3, 0, 1.0 / 3, 2.0 / 3, 1};
// Two thirds of travel gives 0.75 of full scale: at range 1 (12 dB), x = 2/3 gives 9 dB.
const double GY[7] = {-1, -0.75, -1.0 / 3, 0, 1.0 / 3, 0.75, 1};
// Mid frequency dial law: knob travel (0..1) to the log-frequency fraction u.
const double FX[7] = {0, 1.0 / 6, 1.0 / 3, 1.0 / 2, 2.0 / 3, 5.0 / 6, 1};
// At x = 0.5, u = 0.393836: mid 1 (20..2000 Hz) gives 20 * 100^0.393836, about 123 Hz.
const double FU[7] = {0, 0.097686, 0.195742, 0.393836, 0.527882, 0.737642, 1.0};
double secant(const double* xs, const double* ys, int j) {
    return (ys[j + 1] - ys[j]) / (xs[j + 1] - xs[j]);
}

// Three-point end slope; (h0, s0) is the end segment, (h1, s1) its neighbour.
double endSlope(double h0, double h1, double s0, double s1) {
    double d = ((2 * h0 + h1) * s0 - h0 * s1) / (h0 + h1);
    // An end slope against the end segment's direction would overshoot; it is flattened to 0.
    if (d * s0 <= 0) return 0;
    // Where the data turns at the neighbour, the end slope is capped at three times the secant to
    // stay monotone.
    if (s0 * s1 < 0 && std::fabs(d) > 3 * std::fabs(s0)) return 3 * s0;
    return d;
}

double slope(const double* xs, const double* ys, int n, int j) {
    if (j == 0) return endSlope(xs[1] - xs[0], xs[2] - xs[1], secant(xs, ys, 0), secant(xs, ys, 1));
    if (j == n - 1)
        return endSlope(xs[n - 1] - xs[n - 2], xs[n - 2] - xs[n - 3], secant(xs, ys, n - 2),
                        secant(xs, ys, n - 3));
    double sl = secant(xs, ys, j - 1), sr = secant(xs, ys, j);
    // A local peak or flat run gets slope 0, so the cubic holds no overshoot there.
    if (sl * sr <= 0) return 0;
    double wl = xs[j] - xs[j - 1], wr = xs[j + 1] - xs[j];
    double a = 2 * wr + wl, b = wr + 2 * wl;
    // A weighted harmonic mean of the two secants, always between them and favouring the smaller.
    return (a + b) / (a / sl + b / sr);
}
} // namespace

double pchip(const double* xs, const double* ys, int n, double x) {
    if (x <= xs[0]) return ys[0];
    if (x >= xs[n - 1]) return ys[n - 1];
    int k = 0;
    while (k < n - 2 && x > xs[k + 1]) ++k;
    double h = xs[k + 1] - xs[k];
    double t = (x - xs[k]) / h;
    double t2 = t * t, t3 = t2 * t;
    // Cubic Hermite basis on segment k, with h scaling the end slopes to the unit interval.
    return (2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * h * slope(xs, ys, n, k) +
           (3 * t2 - 2 * t3) * ys[k + 1] + (t3 - t2) * h * slope(xs, ys, n, k + 1);
}

double gainDb(double x, int range) {
    // Range positions outside 0..2 clamp to the nearest end.
    double r = RANGE_DB[range <= 0 ? 0 : range == 1 ? 1 : 2];
    if (x >= 1) return r;
    if (x <= -1) return -r;
    return r * pchip(GX, GY, 7, x);
}

double midFreq(int mid, double x) {
    double u = x <= 0 ? 0 : x >= 1 ? 1 : pchip(FX, FU, 7, x);
    return MID_LO[mid] * std::pow(MID_HI[mid] / MID_LO[mid], u);
}

double midQ(double q) {
    if (q < 0) q = 0;
    if (q > 1) q = 1;
    // 0.1824791693 is the Q of a 5-octave band-pass, x 23.66... reaches 1/3 octave.
    return 0.1824791693 * std::pow(23.66556721277227, q);
}

double octaves(double Q) {
    return 2 * std::asinh(1 / (2 * Q)) / std::log(2.0);
}

void bands(const Setting& s, Band* out) {
    // Low switch positions outside 0..3 clamp to the nearest end.
    int li = s.low <= 0 ? 0 : s.low >= 3 ? 3 : s.low;
    out[0] = Band{LOW_F[li], 1.0 / 3, gainDb(s.gain[0], s.range), Bell};
    for (int m = 0; m < 3; ++m)
        out[m + 1] =
            Band{midFreq(m, s.freq[m]), midQ(s.q[m]), gainDb(s.gain[m + 1], s.range), Bell};
    double hg = gainDb(s.gain[4], s.range);
    // Position 0, or below, gives a high shelf at 20 kHz (its Q is unused); positions 1..3 and
    // above give bells at Q 1/3.
    if (s.high <= 0)
        out[4] = Band{20000, 1.0, hg, HighShelf};
    else
        out[4] = Band{HIGH_F[s.high < 3 ? s.high : 3], 1.0 / 3, hg, Bell};
}

} // namespace oeq
