// Control positions to filter bands: the knob laws of the faceplate.
// Pure functions, no state; safe on any thread.
#pragma once

namespace oeq {

// What the knobs and switches say at one instant (normalised positions).
struct Setting {
    double gain[5] = {0, 0, 0, 0, 0}; // low, mid 1..3, high: knob -5..+5 divided by 5
    double q[3] = {0.5, 0.5, 0.5};    // mid 1..3: knob 0..10 divided by 10; 0 broad, 1 narrow
    double freq[3] = {0.5, 0.5, 0.5}; // mid 1..3: knob 0..10 divided by 10
    int low = 0;                      // 0..3: 40, 60, 100, 160 Hz
    int high = 0;                     // 0..3: 20 kHz shelf, 12, 8, 4 kHz bells
    int range = 1;                    // 0..2: +/-6, +/-12, +/-20 dB at the knob ends
    bool on = true;                   // false: the relay bypass is engaged
};

// Knob and switch tables of the faceplate (Hz, dB), indexed by switch position or band.
extern const double MID_LO[3];   // Hz, lowest frequency of mid 1..3 (knob at 0)
extern const double MID_HI[3];   // Hz, highest frequency of mid 1..3 (knob at 10)
extern const double LOW_F[4];    // Hz, low band switch positions 0..3
extern const double HIGH_F[4];   // Hz, high band switch positions 0..3 (0 is the shelf)
extern const double RANGE_DB[3]; // dB at the ends of the gain knobs, range positions 0..2

enum BandKind : int { Bell = 0, LowShelf = 1, HighShelf = 2 };

// One filter band.
struct Band {
    double freq = 0; // Hz: centre of a bell, corner of a shelf
    double q = 0;    // quality factor of a bell's pole pair; shelves ignore it
    double gain = 0; // dB, positive boosts
    int kind = Bell; // BandKind
};

// Monotone cubic (Fritsch-Carlson pchip) through n >= 3 points with strictly
// increasing xs; holds the end values outside the table.
double pchip(const double* xs, const double* ys, int n, double x);

// Gain in dB of a gain knob at normalised position x (-1..+1) and range switch range.
double gainDb(double x, int range);

// Centre frequency in Hz of mid band mid (0..2, not validated) at knob position x (0..1).
double midFreq(int mid, double x);

// Quality factor of a mid band at normalised Q-knob position q (clamped to 0..1):
// 5 octaves wide at 0, 1/3 octave at 1, geometric in between.
double midQ(double q);

// Bandwidth in octaves of a band-pass of quality factor Q.
double octaves(double Q);

// The five bands of s in the order low, mid 1, mid 2, mid 3, high.
void bands(const Setting& s, Band* out);

} // namespace oeq
