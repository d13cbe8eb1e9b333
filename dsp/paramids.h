// The parameters by id and kind, and how a stored value reads as the range switch or
// the EQ on switch: the facts of the parameter table that its own code (params/) and
// the editor both need. Plain constants and inline readers, below both; no host or
// window-system header. A new parameter is one more id here and one more row of PD.
#pragma once

#include <algorithm>
#include <cmath>

// Parameter ids: the index of a row of PD. The faceplate's sixteen come first; then the
// host's bypass switch, which is not on the faceplate, and the channels the equaliser
// works on (chosen on the faceplate's stereo panel).
constexpr int NUM_PARAMS = 18;
// The ones on the faceplate, which the editor shows and edits: ids 0 to 15.
constexpr int FACEPLATE_PARAMS = 16;

namespace pid {
enum : int {
    LowGain = 0,
    LowFreq = 1,
    Mid1Gain = 2,
    Mid1Q = 3,
    Mid1Freq = 4,
    Mid2Gain = 5,
    Mid2Q = 6,
    Mid2Freq = 7,
    Mid3Gain = 8,
    Mid3Q = 9,
    Mid3Freq = 10,
    HighGain = 11,
    HighFreq = 12,
    EqOn = 13,
    Range = 14,
    Output = 15,
    Bypass = 16,   // the host's bypass switch; not on the faceplate
    Channels = 17, // stereo, mid, side, left or right (oeq::ChannelMode)
};
} // namespace pid

// The gain, Q and frequency knobs of each band, low, mid 1..3, high (mids only for Q
// and frequency).
constexpr int GAIN_PARAMS[5] = {pid::LowGain, pid::Mid1Gain, pid::Mid2Gain, pid::Mid3Gain,
                                pid::HighGain};
constexpr int MID_Q_PARAMS[3] = {pid::Mid1Q, pid::Mid2Q, pid::Mid3Q};
constexpr int MID_FREQ_PARAMS[3] = {pid::Mid1Freq, pid::Mid2Freq, pid::Mid3Freq};

// Gain knobs: plain values -5..+5.
constexpr bool isGainParam(int id) {
    return id == pid::LowGain || id == pid::Mid1Gain || id == pid::Mid2Gain ||
           id == pid::Mid3Gain || id == pid::HighGain;
}
// Mid Q knobs: plain values 0..10.
constexpr bool isMidQParam(int id) {
    return id == pid::Mid1Q || id == pid::Mid2Q || id == pid::Mid3Q;
}
// Mid frequency knobs: plain values 0..10.
constexpr bool isMidFreqParam(int id) {
    return id == pid::Mid1Freq || id == pid::Mid2Freq || id == pid::Mid3Freq;
}
// The mid band 0..2 of a mid Q or frequency parameter.
constexpr int midOf(int id) {
    return (id - pid::Mid1Q) / 3;
}

// Nearest whole number, halves away from zero (not-a-number reads as 0).
inline int roundHalfAway(double v) {
    if (!(v == v)) return 0;
    // Clamp first so the conversion to int is defined for any double.
    if (v > 1e9) return 1000000000;
    if (v < -1e9) return -1000000000;
    return static_cast<int>(std::round(v)); // std::round rounds halves away from zero
}

// The gain range (parameter Range): nearest whole number 1 is position 1,
// 2 or more is position 2, anything else position 0.
inline int rangePosition(double v) {
    const int p = roundHalfAway(v);
    if (p == 1) return 1;
    if (p >= 2) return 2;
    return 0;
}

// The Channels switch (parameter Channels): nearest whole number clamped to its five
// positions, stereo, mid, side, left, right.
inline int channelsPosition(double v) {
    return std::min(4, std::max(0, roundHalfAway(v)));
}

// "EQ on" (parameter EqOn) on the audio side, in the curves and in the editor:
// in circuit when above 0.5 (0.5 itself shows "On" as text but acts as off).
constexpr bool eqOn(double v) {
    return v > 0.5;
}

// The host's bypass (parameter Bypass): the signal goes dry from 0.5 up, through the
// same crossfade as "EQ on". The threshold is the one its text rounds at (halves away
// from zero), so "On" always means bypassed, in the sound, the text and a saved state.
constexpr bool hostBypassed(double v) {
    return v >= 0.5;
}
