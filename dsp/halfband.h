// The 127-tap half-band FIR shared by every channel's interpolator and decimator.
#pragma once

#include <vector>

namespace oeq {

// Kaiser-windowed (beta 9) ideal half-band, normalised so the taps sum to 1.
// Built once, on first use, thread-safely; read-only afterwards.
const std::vector<double>& halfband();

constexpr int HB_TAPS = 127;
constexpr int HB_DELAY = 63; // host samples of latency through interpolator plus decimator

} // namespace oeq
