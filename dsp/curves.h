// The frequency response of a control setting for display: the five bands'
// analogue prototypes evaluated on a fixed logarithmic grid, not the digital
// sections, so a graph follows an edit at once while the sound glides.
#pragma once

#include <vector>

#include "dsp/controls.h"

namespace oeq {

// Points of the display grid: 20 Hz to 20 kHz, 53 points per decade.
constexpr int CURVE_POINTS = 160;

// Frequency in Hz of grid point i: 20 * 1000^(i / 159).
double curveFreq(int i);

// Magnitude in dB (at least -240) at f Hz of the five bands of s together; 0 when
// s.on is false (the bypassed equaliser is flat).
double responseDb(const Setting& s, double f);

// cur becomes the CURVE_POINTS responses of s in dB at the grid frequencies, flat
// CURVE_POINTS zeros (the reference line). Earlier contents and sizes are discarded.
void curves(const Setting& s, std::vector<double>& cur, std::vector<double>& flat);

} // namespace oeq
