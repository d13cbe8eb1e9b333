// A plain, literal reading of the equaliser core, frozen before any optimisation.
// It exists only so tests and benchmarks can compare the shipped dsp/ code with the
// straightforward formulation (coefficients, magnitudes, channel output, speed).
// Control and band records are shared with dsp/ (they are data, not algorithms).
#pragma once

#include <vector>

#include "dsp/controls.h"

namespace oeqref {

using oeq::Band;
using oeq::Bell;
using oeq::HighShelf;
using oeq::LowShelf;
using oeq::Setting;

constexpr int HB_TAPS = 127;

double pchip(const double* xs, const double* ys, int n, double x);
double gainDb(double x, int range);
double midFreq(int mid, double x);
double midQ(double q);
void bands(const Setting& s, Band* out);

// Direct form I section, as in dsp/biquad.h.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0;
    double a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0;
    double y1 = 0, y2 = 0;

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

void design(Biquad& bq, const Band& band, double sampleRate);

// 127 taps, every one computed (the even-offset taps come out as rounding noise).
const std::vector<double>& halfband();

class Channel {
public:
    void prepare(double rate);
    void reset(const Setting& s);
    void process(float* buf, int n, const Setting& s);

    double rate = 48000;
    double innerRate = 96000;
    int factor = 2;
    Biquad bq[4];
    std::vector<double> up = std::vector<double>(254, 0.0);
    std::vector<double> down = std::vector<double>(254, 0.0);
    std::vector<double> dry = std::vector<double>(64, 0.0);
    int upPos = 0;
    int downPos = 0;
    int dryPos = 0;
    double cur[5][3] = {};
    bool ready = false;
    Biquad hi[2];
    Band hiBand[2];
    double fade = 0;
    int fadeDir = 0;
    double onRamp = 1;
    int countdown = 0;

    int latency() const { return factor == 2 ? 63 : 0; }

private:
    void snap(const Setting& s);
};

} // namespace oeqref
