#include "params/valuetext.h"

#include <cmath>
#include <cstring>

#include "dsp/controls.h"
#include "params/numtext.h"
#include "params/ptable.h"

namespace {
// Appends s to out at *n, keeping room for the terminator.
void put(char* out, size_t cap, size_t* n, const char* s) {
    while (*s && *n + 1 < cap) out[(*n)++] = *s++;
}
} // namespace

void valueText(int id, double v, double rangeValue, char* out, size_t cap) {
    if (!out || cap == 0) return;
    // Large enough for the longest fixed-point double printf could write.
    char num[400];
    char num2[400];
    size_t n = 0;
    if (isSwitchParam(id)) {
        put(out, cap, &n, PD[id].valueNames[switchPosition(id, v)]);
    } else if (id == pid::Output) {
        numtext::formatFixed(v, 1, true, num, sizeof num);
        put(out, cap, &n, num);
        put(out, cap, &n, " dB");
    } else if (PD[id].min < 0) {
        double db = oeq::gainDb(v / 5, rangePosition(rangeValue));
        numtext::formatFixed(db, 1, true, num, sizeof num);
        put(out, cap, &n, num);
        put(out, cap, &n, " dB");
    } else if (isMidFreqParam(id)) {
        double f = oeq::midFreq((id - 4) / 3, v / 10);
        if (f >= 1000) {
            numtext::formatFixed(f / 1000, 2, false, num, sizeof num);
            put(out, cap, &n, num);
            put(out, cap, &n, " kHz");
        } else {
            numtext::formatFixed(f, 0, false, num, sizeof num);
            put(out, cap, &n, num);
            put(out, cap, &n, " Hz");
        }
    } else {
        // Mid Q: the knob sweeps Q geometrically from 5 octaves (0) to 1/3 octave (10).
        double x = v / 10;
        if (std::isnan(x)) x = 1;
        double q = oeq::midQ(x);
        numtext::formatFixed(q, 2, false, num, sizeof num);
        numtext::formatFixed(oeq::octaves(q), 2, false, num2, sizeof num2);
        put(out, cap, &n, "Q ");
        put(out, cap, &n, num);
        put(out, cap, &n, " (");
        put(out, cap, &n, num2);
        put(out, cap, &n, " oct)");
    }
    out[n] = '\0';
}

double textValue(int id, const char* text) {
    if (!text) return 0;
    if (isSwitchParam(id)) {
        for (int i = 0; i < PD[id].nNames; ++i) {
            const char* name = PD[id].valueNames[i];
            if (std::strncmp(text, name, std::strlen(name)) == 0) return i;
        }
    }
    return numtext::parseDouble(text);
}
