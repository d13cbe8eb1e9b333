// Reproducible test noise: the same sequence on every machine, for the demo signal and
// the benchmarks.
#pragma once

#include <cstdint>

namespace oeqtool {

// xorshift32: a small, fixed random sequence.
struct Noise {
    uint32_t s;
    explicit Noise(uint32_t seed) : s(seed) {}
    double white() { // uniform in -1..1
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s * (2.0 / 4294967296.0) - 1.0;
    }
};

// Pink (1/f) noise: white noise through a sum of first-order low-passes whose poles
// are spread over the audio band (within about 0.05 dB of -3 dB per octave).
// Unscaled: peaks reach about 9; multiply by 0.11 for about unit peak.
struct Pink {
    Noise n;
    double b[7] = {0, 0, 0, 0, 0, 0, 0};
    explicit Pink(uint32_t seed) : n(seed) {}
    double next() {
        double w = n.white();
        b[0] = 0.99886 * b[0] + w * 0.0555179;
        b[1] = 0.99332 * b[1] + w * 0.0750759;
        b[2] = 0.96900 * b[2] + w * 0.1538520;
        b[3] = 0.86650 * b[3] + w * 0.3104856;
        b[4] = 0.55000 * b[4] + w * 0.5329522;
        b[5] = -0.7616 * b[5] - w * 0.0168980;
        double y = b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362;
        b[6] = w * 0.115926;
        return y;
    }
};

} // namespace oeqtool
