// The 127-tap half-band FIR shared by every channel's interpolator and decimator.
#pragma once

#include <vector>

namespace oeq {

// Kaiser-windowed (beta 9) ideal half-band, normalised so the taps sum to 1.
// Built once, on first use, thread-safely; read-only afterwards.
const std::vector<double>& halfband();

constexpr int HB_TAPS = 127;

// The taps the channel actually multiplies: in exact arithmetic every odd-offset tap but
// the centre is zero (sin(pi n / 2) = 0 for even n), so interpolation and decimation use
// the 64 taps h[0], h[2], ..., h[126] and the centre h[63] alone. Those 64 are symmetric
// (h[2m] = h[126 - 2m], bit for bit), so 32 of them describe all.
struct HalfbandTaps {
    alignas(64) double fold[32]; // h[2m], m = 0..31
    double centre;               // h[63]
};
// Built from halfband() once, thread-safely; read-only afterwards.
const HalfbandTaps& halfbandTaps();
constexpr int HB_DELAY = 63; // host samples of latency through interpolator plus decimator

} // namespace oeq
