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

// What every design at one sample rate shares, worked out once per rate: the check
// points, the bell fit grid for bands up to 300 Hz (which starts at 10 Hz whatever the
// band) and the high shelf's fit grid (20 Hz up). Plain arrays, no allocation; a channel
// keeps its own, filled in prepare on the main thread.
struct DesignRate {
    double fs = 0; // the rate these values are for, Hz; 0: none yet
    int nc = 0;    // check points at or below 0.45 fs
    double cp0[16], cp1[16], cp2[16];
    double bellF[48], bellP0[48], bellP1[48], bellP2[48], bellU[48], bellV[48];
    double bellM1 = 0, bellM2 = 0; // largest p1 and p2 on the bell grid
    double shelfF[48], shelfP[48]; // frequency, Hz, and sin^2(pi f / fs)

    void prepare(double sampleRate);
};

// Sets b0, b1, b2, a1, a2 of bq (never its state) for band at sampleRate Hz, following
// the analogue prototype's magnitude up to Nyquist. A band frequency above 0.45
// sampleRate is designed at 0.45 sampleRate. Deterministic; allocates nothing.
void design(Biquad& bq, const Band& band, double sampleRate);

// The same design at rate.fs, reusing what depends on the rate alone.
void design(Biquad& bq, const Band& band, const DesignRate& rate);

// How many of the 16 check frequencies (20 Hz .. 22 kHz) a bell design at sampleRate
// judges its numerator on: those at or below 0.45 sampleRate.
int checkPoints(double sampleRate);

} // namespace oeq
