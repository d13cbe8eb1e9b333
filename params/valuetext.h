// The text of a parameter value and the value of a text, in the units the value text
// shows: one place for the formats and their inverse, shared by the plugin's
// "clap.params" text entry and the renderer's --set. Pure functions of their
// arguments, usable without an instance, any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Writes the text of value v of parameter id (0..15) into out (truncated to cap,
// always terminated when cap > 0). rangeValue is the current value of the range
// switch (parameter 14): a gain knob's text follows it. A knob's value beyond its
// range reads as the nearest end, one that is not a number as its top.
//   gains          "%+.1f dB" of the gain at the current range
//   output level   "%+.1f dB"
//   mid frequency  "%.0f Hz" below 1 kHz, "%.2f kHz" from 1 kHz up
//   mid Q          "Q %.2f (%.2f oct)": quality factor and bandwidth in octaves
//   switches       the position's name
void valueText(int id, double v, double rangeValue, char* out, size_t cap);

// The formats above for one quantity, as text ("+12.0 dB", "2.00 kHz", "123 Hz").
std::string dbText(double db);
std::string hzText(double hz);
// Fixed-point number with the given decimals, a point as the separator ("0.33").
std::string fixedText(double v, int decimals);

// How a typed text was read.
enum class TextRead {
    Value,       // a value the parameter reaches
    OutOfReach,  // a number beyond the knob's reach (or travel); value holds the nearest end
    NoNumber,    // no number and no position name at all; value 0
    WrongUnit,   // a number in a unit this parameter does not show (or not a number: "nan")
    Ambiguous,   // a switch: the start of more than one position name
    NotPosition, // a switch: a number or name that is none of its positions
};

struct TextValue {
    TextRead how = TextRead::NoNumber;
    double value = 0;        // plain parameter value (knob or switch position)
    unsigned candidates = 0; // Ambiguous: bit i set for every position name i that fits
};

// The plain value of a text typed for parameter id (0..15), the inverse of valueText:
// every text valueText prints reads back to a value that prints the same text.
//   gains          dB at the current range, with or without "dB" ("-6 dB", "+3", "4,5dB")
//   output level   dB, with or without "dB"
//   mid frequency  Hz ("120", "120 Hz") or kHz ("2.5k", "2.5 kHz")
//   mid Q          a quality factor ("Q 0.9", "0.9"), a bandwidth ("1.5 oct", "1/3 oct"),
//                  or both as valueText prints them
//   switches       a name the text begins with; the start of one name, any case; a
//                  position number; a short form (low 40/60/100/160, high 20k/shelf/
//                  12k/8k/4k, eq on/off/bypass, range 6/12/20 or "+/-12")
//   host bypass    "On" or "Off" in any case, or a number 0..1 (0.5 and up is on);
//                  other words are NotPosition
//   any parameter  "knob N": the plain knob or switch position N itself
// A decimal comma is read like a point. Values within half a step of the last digit
// shown beyond a knob's end are that end (Value); further out is OutOfReach with the
// nearest end as value.
TextValue readValueText(int id, const char* text, double rangeValue);

// The position x in [lo, hi] where the monotone non-decreasing law f reaches target,
// by bisection (targets beyond f(lo) or f(hi) give lo or hi).
double invertLaw(const std::function<double(double)>& f, double lo, double hi, double target);
