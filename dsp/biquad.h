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
    double shelfS22 = 0;           // the sum of shelfP^2 in order (the fit's gain-free sum)
    bool shelfTame = false;        // every shelfP within [2^-100, 2^100] (see design.cpp, quot)

    void prepare(double sampleRate);
};

// What a design works out from a band's frequency, Q and kind at one rate, before its
// gain enters: a bell's poles and, at each check and fit point, the prototype's terms
// that do not depend on the gain; a high shelf's frequency ratios on its fit grid. A
// channel keeps one per section, so a band whose gain alone moves (automation of a gain
// knob) is redesigned from its gain. A bell's is worked out from its second design with
// the same frequency and Q (while they glide, each design is one pass). Plain arrays, no
// allocation.
struct DesignShape {
    double freq = -1, q = -1, fs = 0; // the band and rate of the last design through it
    int kind = -1;
    bool valid = false;       // the values below are those of that band and rate
    unsigned long serial = 0; // counts the changes of the values below (see ShapeLanes)
    // Bell.
    double w0 = 0, a1 = 0, a2 = 0, A0 = 0, A1 = 0, A2 = 0;
    double nyqRq = 0, nyqD = 0;            // r / Q and 1 - r^2 at Nyquist
    double c0 = 0, c1 = 0, c2 = 0, Pc = 0; // the centre's p0, p1, p2 and denominator
    // Check points (all 16; those past the rate's count are padding): r / Q, (1 - r^2)^2,
    // (1 - r^2)^2 + (r / Q)^2 and the denominator's squared magnitude.
    double ckRq[16], ckDd[16], ckDen[16], ckP[16];
    // Fit points: p0, the scaled regressors u and v, and as for the check points.
    double fitP0[48], fitU[48], fitV[48], fitRq[48], fitDd[48], fitDen[48], fitP[48];
    double m1 = 0, m2 = 0;
    // High shelf: f / f0 on its fit grid, and its square; whether every square is within
    // [2^-100, 2^100] (see design.cpp, quot).
    double shelfR[48], shelfR2[48];
    bool shelfTame = false;
};

// Up to four bells' kept shapes side by side, point by point (entry [i][l] is the l-th
// bell's), so that their gains are designed in the lanes of one vector with no shuffling.
// Lane l is a copy of the shape `from[l]` as it was at its change count `serial[l]`; a
// lane whose shape has changed since is copied again. A channel keeps one for its bells.
struct ShapeLanes {
    const DesignShape* from[4] = {nullptr, nullptr, nullptr, nullptr};
    unsigned long serial[4] = {0, 0, 0, 0};
    // Per bell: as in DesignShape, and sqrt(A0).
    double A0[4], A1[4], a1[4], a2[4], sA0[4], nyqRq[4], nyqD[4], c0[4], c1[4], c2[4], Pc[4];
    double m1[4], m2[4];
    double ckRq[16][4], ckDd[16][4], ckDen[16][4], ckP[16][4];
    // Per fit point, what the point's terms read together; r0 is p0 A0.
    struct Fit {
        double rq[4], dd[4], den[4], p[4], r0[4], u[4], v[4];
    } fit[48];
};

// Sets b0, b1, b2, a1, a2 of bq (never its state) for band at sampleRate Hz, following
// the analogue prototype's magnitude up to Nyquist. A band frequency above 0.45
// sampleRate is designed at 0.45 sampleRate. Deterministic; allocates nothing.
void design(Biquad& bq, const Band& band, double sampleRate);

// The same design at rate.fs, reusing what depends on the rate alone.
void design(Biquad& bq, const Band& band, const DesignRate& rate);

// The same again, with shape holding what the last design through it worked out from
// the band's frequency, Q and kind: reused while they and the rate are unchanged, else
// worked out anew. Gives the same coefficients, bit for bit, as the call without it.
void design(Biquad& bq, const Band& band, const DesignRate& rate, DesignShape& shape);

// n bells (0..5; every band's kind is taken as Bell) at once, each exactly as that call
// would design it: bq[k] for bands[k] through shapes[k]. Faster than n calls. Up to four
// whose shapes are kept are designed side by side through lanes (kept by the caller
// across calls, so that a lane is copied only when its shape changes).
// shelf (optional): a band of any kind but Bell, designed into shelfQ through shelfShape
// as that call would (a high shelf alongside the bells).
void designBells(Biquad* const* bq, const Band* bands, const DesignRate& rate,
                 DesignShape* const* shapes, int n, ShapeLanes& lanes, Biquad* shelfQ = nullptr,
                 const Band* shelf = nullptr, DesignShape* shelfShape = nullptr);
// The same with lanes of its own, filled on every call.
void designBells(Biquad* const* bq, const Band* bands, const DesignRate& rate,
                 DesignShape* const* shapes, int n);

// How many of the 16 check frequencies (20 Hz .. 22 kHz) a bell design at sampleRate
// judges its numerator on: those at or below 0.45 sampleRate.
int checkPoints(double sampleRate);

} // namespace oeq
