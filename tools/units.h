// Parameter names and values as a person types them on the command line.
//
// A parameter is found by its id, its name or a unique prefix of it ("mid2.freq" finds
// "Mid 2: Frequency": case, spaces and punctuation are ignored). A value is either a
// plain knob or switch position (a bare number, the same number a host automates and a
// state file holds) or a physical value in the units the parameter's text shows:
//   gain knobs       "+3 dB", "-4.5dB"       at the range the setting has
//   output level     "-6 dB" or "-6"         (its position already is in dB)
//   mid frequencies  "120 Hz", "2.5 kHz", "2.5k"
//   mid Q            "Q 0.9", "q1.4", "1.5 oct", "1/3 oct"
//   switches         a position name or an unambiguous start of one ("60 Hz bell", "on"),
//                    a short form ("160", "12k", "shelf", "bypass", "+/-20", "20 dB")
//                    or the position number
// Physical values are turned into knob positions by inverting the knob laws, which are
// monotone, by bisection. A value the knob cannot reach is an error naming the range it
// does reach. Nothing here touches the plugin: these are pure functions of the table.
#pragma once

#include <functional>
#include <string>

namespace oeqtool {

// The id 0..15 of the parameter named by key, or -1 with a message in err.
int findParam(const std::string& key, std::string& err);

// The plain value for text typed for parameter id. values holds the current plain
// values of all sixteen parameters (the gain knobs read the range switch from it).
// False with a message in err when the text is not understood or out of reach.
bool parseValue(int id, const std::string& text, const double* values, double& out,
                std::string& err);

// The position x in [lo, hi] where the monotone non-decreasing law f reaches target,
// by bisection (targets beyond f(lo) or f(hi) give lo or hi).
double invertLaw(const std::function<double(double)>& f, double lo, double hi, double target);

} // namespace oeqtool
