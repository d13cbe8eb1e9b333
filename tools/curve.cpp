/*
 * Computes the equaliser's response curve for a set of parameter values. It rebuilds the setting
 * the audio side would use and pairs each curve level with its frequency.
 */
#include "tools/curve.h"

#include "dsp/controls.h"
#include "dsp/curves.h"
#include "params/ptable.h"

namespace oeqtool {
namespace {

// The setting the plugin's audio side builds from the sixteen values.
oeq::Setting settingOf(const double* v) {
    oeq::Setting s;
    const int gains[5] = {pid::LowGain, pid::Mid1Gain, pid::Mid2Gain, pid::Mid3Gain, pid::HighGain};
    // Gains are divided by 5 and Q and frequency by 10, mapping knob positions -5..5 and 0..10 to
    // -1..1 and 0..1. Each mid band's Q and frequency are read three ids on from the previous
    // band's.
    for (int i = 0; i < 5; ++i) s.gain[i] = v[gains[i]] / 5;
    for (int m = 0; m < 3; ++m) {
        s.q[m] = v[pid::Mid1Q + 3 * m] / 10;
        s.freq[m] = v[pid::Mid1Freq + 3 * m] / 10;
    }
    s.low = switchPosition(pid::LowFreq, v[pid::LowFreq]);
    s.high = switchPosition(pid::HighFreq, v[pid::HighFreq]);
    s.range = rangePosition(v[pid::Range]);
    s.on = eqOn(v[pid::EqOn]);
    return s;
}

} // namespace

std::vector<CurvePoint> responseTable(const double* values) {
    std::vector<double> cur, flat;
    oeq::curves(settingOf(values), cur, flat);
    std::vector<CurvePoint> t(cur.size());
    // Only the current curve is returned; the flat curve filled alongside it is discarded.
    for (std::size_t i = 0; i < cur.size(); ++i) t[i] = {oeq::curveFreq(int(i)), cur[i]};
    return t;
}

} // namespace oeqtool
