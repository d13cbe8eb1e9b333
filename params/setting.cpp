/*
 * Maps plain parameter values onto the core's setting: knobs scaled to fractions, switches read as
 * positions; the output level, bypass and channels are not read here.
 */
#include "params/setting.h"

#include "params/ptable.h"

oeq::Setting controlSetting(const double* values) {
    auto v = [values](int i) { return values[i]; };
    oeq::Setting s;
    // Gains -5..+5 become -1..+1 (2.5 gives 0.5); Q and mid frequencies 0..10 become 0..1.
    s.gain[0] = v(pid::LowGain) / 5;
    s.gain[1] = v(pid::Mid1Gain) / 5;
    s.gain[2] = v(pid::Mid2Gain) / 5;
    s.gain[3] = v(pid::Mid3Gain) / 5;
    s.gain[4] = v(pid::HighGain) / 5;
    s.q[0] = v(pid::Mid1Q) / 10;
    s.q[1] = v(pid::Mid2Q) / 10;
    s.q[2] = v(pid::Mid3Q) / 10;
    s.freq[0] = v(pid::Mid1Freq) / 10;
    s.freq[1] = v(pid::Mid2Freq) / 10;
    s.freq[2] = v(pid::Mid3Freq) / 10;
    s.low = switchPosition(pid::LowFreq, v(pid::LowFreq));
    s.high = switchPosition(pid::HighFreq, v(pid::HighFreq));
    s.range = rangePosition(v(pid::Range));
    s.on = eqOn(v(pid::EqOn));
    return s;
}
