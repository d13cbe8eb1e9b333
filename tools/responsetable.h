// The response of a setting as a table: the editor graph's 160 points from 20 Hz to
// 20 kHz (f[i] = 20 * 1000^(i / 159) Hz), the magnitude of the five bands' analogue
// prototypes together in dB (dsp/curves.h). The output level is not part of it; with
// "EQ on" off it is flat.
#pragma once

#include <vector>

namespace oeqtool {

struct CurvePoint {
    double hz;
    double db;
};

// values: the sixteen plain parameter values.
std::vector<CurvePoint> responseTable(const double* values);

} // namespace oeqtool
