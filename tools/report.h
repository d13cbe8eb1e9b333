// What --list and --curve print.
#pragma once

#include "tools/equaliser.h"

#include <cstdio>

namespace oeqtool {

// One line per parameter: id, name, plain value, the plugin's text for it, and the
// travel (or the switch's positions).
bool printList(const Equaliser& eq, FILE* out);

// The setting's response: "hz<TAB>db" on 160 lines under a header line.
bool printCurve(const Equaliser& eq, FILE* out);

} // namespace oeqtool
