// Magnitude responses for the design tests: a digital section read off its own transfer
// function, and the analogue prototype it is designed to follow.
#pragma once

#include <cmath>
#include <complex>

#include "dsp/controls.h"

namespace oeqtest {

// 20 log10 |H(e^jw)| of a section with coefficients b0, b1, b2, a1, a2 at f Hz.
template <class Section> double sectionDb(const Section& s, double f, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / fs); // z^-1
    const std::complex<double> num = s.b0 + z1 * (s.b1 + z1 * s.b2);
    const std::complex<double> den = 1.0 + z1 * (s.a1 + z1 * s.a2);
    return 20 * std::log10(std::abs(num / den));
}

// 20 log10 of the analogue prototype's magnitude at f Hz (cuts mirror boosts).
inline double prototypeDb(const oeq::Band& b, double f) {
    const double G = std::pow(10.0, std::fabs(b.gain) / 20);
    const double r = f / b.freq, r2 = r * r;
    double m2; // squared magnitude of the boost
    if (b.kind == oeq::Bell) {
        const double rq = r / b.q, d = 1 - r2;
        m2 = (G * G * rq * rq + d * d) / (d * d + rq * rq);
    } else if (b.kind == oeq::LowShelf) {
        m2 = (r2 + G) / (r2 + 1 / G);
    } else {
        m2 = (G * r2 + 1) / (r2 / G + 1);
    }
    const double db = 10 * std::log10(m2);
    return b.gain < 0 ? -db : db;
}

} // namespace oeqtest
