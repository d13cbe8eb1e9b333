/*
 * The parameter table, the names of the switch positions, and the two readers that turn a stored
 * value into a switch position or a value within its range; constant data indexed by parameter id,
 * usable from any thread.
 */
#include "params/ptable.h"

#include <cmath>

const char* const N_LOWF[4] = {"40 Hz bell (no button)", "60 Hz bell", "100 Hz bell",
                               "160 Hz bell (both buttons)"};
const char* const N_HIF[4] = {"20 kHz shelf (no button)", "12 kHz bell", "8 kHz bell",
                              "4 kHz bell (both buttons)"};
const char* const N_ONOFF[2] = {"Off (bypass)", "On"};
const char* const N_RANGE[3] = {"+/-6 dB", "+/-12 dB", "+/-20 dB"};
const char* const N_BYPASS[2] = {"Off", "On"};
const char* const N_CHANNELS[5] = {"Stereo", "Mid", "Side", "Left", "Right"};

// Entry i describes parameter id i, and each switch's nNames equals the length of its name array,
// which switchPosition takes as the last position.
const ParamDef PD[NUM_PARAMS] = {
    {"Low: Gain", -5, 5, 0, nullptr, 0},
    {"Low: Frequency", 0, 3, 0, N_LOWF, 4},
    {"Mid 1: Gain", -5, 5, 0, nullptr, 0},
    {"Mid 1: Q", 0, 10, 5, nullptr, 0},
    {"Mid 1: Frequency", 0, 10, 5, nullptr, 0},
    {"Mid 2: Gain", -5, 5, 0, nullptr, 0},
    {"Mid 2: Q", 0, 10, 5, nullptr, 0},
    {"Mid 2: Frequency", 0, 10, 5, nullptr, 0},
    {"Mid 3: Gain", -5, 5, 0, nullptr, 0},
    {"Mid 3: Q", 0, 10, 5, nullptr, 0},
    {"Mid 3: Frequency", 0, 10, 5, nullptr, 0},
    {"High: Gain", -5, 5, 0, nullptr, 0},
    {"High: Frequency", 0, 3, 0, N_HIF, 4},
    {"EQ on", 0, 1, 1, N_ONOFF, 2},
    {"Range (unit version)", 0, 2, 1, N_RANGE, 3},
    {"Output level (dB)", -24, 24, 0, nullptr, 0},
    {"Bypass", 0, 1, 0, N_BYPASS, 2},
    {"Channels", 0, 4, 0, N_CHANNELS, 5},
};

int switchPosition(int id, double v) {
    int p = roundHalfAway(v);
    // A parameter without names has last 0, so every value reads as position 0; on the low
    // frequency switch (four names) 7 becomes 3.
    int last = PD[id].nNames > 0 ? PD[id].nNames - 1 : 0;
    if (p < 0) p = 0;
    if (p > last) p = last;
    return p;
}

double clampParam(int id, double v) {
    // v == v is false only for not-a-number, which both comparisons below would pass through
    // unchanged; infinities clamp to the nearer end.
    if (!(v == v)) return PD[id].max;
    if (v > PD[id].max) v = PD[id].max;
    if (v < PD[id].min) v = PD[id].min;
    return v;
}
