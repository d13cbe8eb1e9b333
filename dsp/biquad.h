// One second-order section and its design from a band's analogue prototype.
#pragma once

#include "dsp/controls.h"

namespace oeq {

// Direct form I: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
// A first-order section has b2 = a2 = 0. The identity is b0 = 1, all else 0.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0;
    double a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0; // previous two inputs
    double y1 = 0, y2 = 0; // previous two outputs

    double step(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
    void clearState() { x1 = x2 = y1 = y2 = 0; }
};

// Sets b0, b1, b2, a1, a2 of bq (never its state) for band at sampleRate Hz, following
// the analogue prototype's magnitude up to Nyquist. Deterministic; allocates nothing.
void design(Biquad& bq, const Band& band, double sampleRate);

// How many of the 16 check frequencies (20 Hz .. 22 kHz) a bell design at sampleRate
// judges its numerator on: those at or below 0.45 sampleRate.
int checkPoints(double sampleRate);

} // namespace oeq
