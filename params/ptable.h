// The parameters (the faceplate's sixteen and the host's bypass): their table, the
// names of the switch positions and the rules by which a stored value is read as a
// switch position. Plain constant data, no host header, so tests and tools can use it
// on its own.
#pragma once
#include <cstdint>

struct ParamDef {
    const char* name;              // display name
    double min;                    // lowest plain value
    double max;                    // highest plain value
    double def;                    // default plain value
    const char* const* valueNames; // names of a switch's positions, null for a knob
    int32_t nNames;                // entries in valueNames (0 when null)
};

// The sixteen faceplate parameters (ids 0..15) and the host's bypass (id 16).
constexpr int NUM_PARAMS = 17;

extern const char* const N_LOWF[4];
extern const char* const N_HIF[4];
extern const char* const N_ONOFF[2];
extern const char* const N_RANGE[3];
extern const char* const N_BYPASS[2];

// Indexed by parameter id. Values are plain knob and switch positions:
// gains -5..+5, Q and mid frequency 0..10, switches whole numbers, output -24..+24 dB.
extern const ParamDef PD[NUM_PARAMS];

// Parameter ids by role.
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
    Bypass = 16, // the host's bypass switch; not on the faceplate
};
}

inline bool isSwitchParam(int id) {
    return id >= 0 && id < NUM_PARAMS && PD[id].valueNames != nullptr;
}
inline bool isGainParam(int id) {
    return id == 0 || id == 2 || id == 5 || id == 8 || id == 11;
}
inline bool isMidQParam(int id) {
    return id == 3 || id == 6 || id == 9;
}
inline bool isMidFreqParam(int id) {
    return id == 4 || id == 7 || id == 10;
}

// Nearest whole number, halves away from zero (not-a-number reads as 0).
int roundHalfAway(double v);

// A switch's position: nearest whole number clamped to 0 .. nNames-1.
// Used for the text of every switch and for the low and high frequency switches.
int switchPosition(int id, double v);

// The gain range (parameter 14): nearest whole number 1 is position 1,
// 2 or more is position 2, anything else position 0.
int rangePosition(double v);

// "EQ on" (parameter 13) on the audio side, in the curves and in the editor:
// in circuit when above 0.5 (0.5 itself shows "On" as text but acts as off).
inline bool eqOn(double v) {
    return v > 0.5;
}

// The host's bypass (parameter 16): the signal goes dry when above 0.5, through the
// same crossfade as "EQ on".
inline bool hostBypassed(double v) {
    return v > 0.5;
}

// Clamp a value to a parameter's range; not-a-number becomes max.
double clampParam(int id, double v);
