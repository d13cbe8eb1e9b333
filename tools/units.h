// Parameter names and values as a person types them on the command line.
//
// A parameter is found by its id, its name or a unique prefix of it ("mid2.freq" finds
// "Mid 2: Frequency": case, spaces and punctuation are ignored). A value is read by the
// plugin's own text parser (params/valuetext.h), in the units the parameter's text shows,
// so a bare number means that unit:
//   gain knobs       "+3 dB", "-4.5dB", "-4.5"  at the range the setting has
//   output level     "-6 dB" or "-6"
//   mid frequencies  "120 Hz", "120", "2.5 kHz", "2.5k"
//   mid Q            "Q 0.9", "0.9", "1.5 oct", "1/3 oct"
//   switches         a position name or an unambiguous start of one ("60 Hz bell", "on"),
//                    a short form ("160", "12k", "shelf", "bypass", "+/-20", "20 dB")
//                    or the position number
//   any parameter    "knob N": the plain knob or switch position (gains -5..5, Q and
//                    frequency 0..10), the number a host automates and a state holds
// Unlike a host's text field, which takes the nearest end, a value the knob cannot reach
// is an error naming the range it does reach, and a unit the parameter does not show is
// an error naming the units it does.
#pragma once

#include <string>

namespace oeqtool {

// The id 0..15 of the parameter named by key, or -1 with a message in err.
int findParam(const std::string& key, std::string& err);

// The plain value for text typed for parameter id. values holds the current plain
// values of all sixteen parameters (the gain knobs read the range switch from it).
// False with a message in err when the text is not understood or out of reach.
bool parseValue(int id, const std::string& text, const double* values, double& out,
                std::string& err);

} // namespace oeqtool
