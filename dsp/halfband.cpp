/*
 * Builds the 127 half-band taps once and caches them. build() multiplies the ideal half-band
 * response by a window from besselI0 and scales the taps to sum to 1. halfbandTaps() copies its
 * even taps and centre out of halfband()'s cached table.
 */
#include "dsp/halfband.h"

#include <cmath>

namespace oeq {

namespace {
// Modified Bessel function I0 by its power series (59 terms are plenty for x <= 9).
double besselI0(double x) {
    double term = 1, sum = 1;
    for (int k = 1; k <= 59; ++k) {
        double f = x / (2 * k);
        term *= f * f;
        sum += term;
    }
    return sum;
}

std::vector<double> build() {
    const double PI = 3.141592653589793;
    std::vector<double> h(HB_TAPS);
    double total = 0;
    for (int i = 0; i < HB_TAPS; ++i) {
        // n runs from -63 to 63, so i = 63 is the centre.
        int n = i - 63;
        double r = 1 - (n / 63.0) * (n / 63.0);
        double w = besselI0(r > 0 ? 9 * std::sqrt(r) : 0) / 1093.5883545113745;
        // At n = 0 the formula would be 0/0; its limit there is 0.5.
        double ideal = n == 0 ? 0.5 : std::sin(0.5 * PI * n) / (PI * n);
        h[i] = ideal * w;
        total += h[i];
    }
    for (double& v : h) v /= total;
    return h;
}
} // namespace

const std::vector<double>& halfband() {
    static const std::vector<double> h = build();
    return h;
}

const HalfbandTaps& halfbandTaps() {
    static const HalfbandTaps t = [] {
        const std::vector<double>& h = halfband();
        HalfbandTaps r{};
        // m = 31 reads h[62]; the taps above the centre mirror these.
        for (int m = 0; m < 32; ++m) r.fold[m] = h[2 * m];
        r.centre = h[63];
        return r;
    }();
    return t;
}

} // namespace oeq
