// The parameters (the faceplate's sixteen, the host's bypass and the channels): their table, the
// names of the switch positions and the rules by which a stored value is read as a
// switch position. Plain constant data, no host header, so tests and tools can use it
// on its own. The ids, the kinds and the readers the editor shares are in
// dsp/paramids.h.
#pragma once
#include <cstdint>

#include "dsp/paramids.h"

struct ParamDef {
    const char* name;              // display name
    double min;                    // lowest plain value
    double max;                    // highest plain value
    double def;                    // default plain value
    const char* const* valueNames; // names of a switch's positions, null for a knob
    int32_t nNames;                // entries in valueNames (0 when null)
};

extern const char* const N_LOWF[4];
extern const char* const N_HIF[4];
extern const char* const N_ONOFF[2];
extern const char* const N_RANGE[3];
extern const char* const N_BYPASS[2];
extern const char* const N_CHANNELS[5];

// Indexed by parameter id. Values are plain knob and switch positions:
// gains -5..+5, Q and mid frequency 0..10, switches whole numbers, output -24..+24 dB.
extern const ParamDef PD[NUM_PARAMS];

inline bool isSwitchParam(int id) {
    return id >= 0 && id < NUM_PARAMS && PD[id].valueNames != nullptr;
}

// A switch's position: nearest whole number clamped to 0 .. nNames-1.
// Used for the text of every switch and for the low and high frequency switches.
int switchPosition(int id, double v);

// Clamp a value to a parameter's range; not-a-number becomes max.
double clampParam(int id, double v);
