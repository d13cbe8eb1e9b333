#include "dsp/curves.h"

#include <cmath>
#include <complex>

namespace oeq {

namespace {
using cd = std::complex<double>;

// Response of one band at f Hz, with s = j f / f0: a bell 1 + (G - 1) P with the
// band-pass P = (s/Q) / (s^2 + s/Q + 1); first-order shelves with R = sqrt(G).
// A cut is the reciprocal of the boost of the same size, so they mirror about 0 dB.
cd bandResponse(const Band& b, double f) {
    const cd s(0.0, f / b.freq);
    const double g = std::fabs(b.gain);
    cd h;
    if (b.kind == Bell) {
        const double G = std::pow(10.0, g / 20);
        const cd P = (s / b.q) / (s * s + s / b.q + 1.0);
        h = 1.0 + (G - 1) * P;
    } else {
        const double R = std::pow(10.0, g / 40);
        if (b.kind == LowShelf)
            h = (R + s) / (1 / R + s);
        else
            h = (1.0 + R * s) / (1.0 + s / R);
    }
    return b.gain < 0 ? 1.0 / h : h;
}
} // namespace

double curveFreq(int i) {
    return 20 * std::pow(1000.0, i / double(CURVE_POINTS - 1));
}

double responseDb(const Setting& s, double f) {
    if (!s.on) return 0;
    Band b[5];
    bands(s, b);
    cd h = 1.0;
    for (const Band& band : b) h *= bandResponse(band, f);
    return 20 * std::log10(std::fmax(std::abs(h), 1e-12));
}

void curves(const Setting& s, std::vector<double>& cur, std::vector<double>& flat) {
    cur.resize(CURVE_POINTS);
    flat.assign(CURVE_POINTS, 0.0);
    if (!s.on) {
        std::fill(cur.begin(), cur.end(), 0.0);
        return;
    }
    Band b[5];
    bands(s, b);
    for (int i = 0; i < CURVE_POINTS; ++i) {
        const double f = curveFreq(i);
        cd h = 1.0;
        for (const Band& band : b) h *= bandResponse(band, f);
        cur[i] = 20 * std::log10(std::fmax(std::abs(h), 1e-12));
    }
}

} // namespace oeq
