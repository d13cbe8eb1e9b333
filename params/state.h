// "clap.state": the sixteen parameter values as text lines "id=value\n".
#pragma once

#include <clap/ext/state.h>

#include <string>

struct Plugin;

bool st_save(const clap_plugin* p, const clap_ostream* stream);
bool st_load(const clap_plugin* p, const clap_istream* stream);

// The state text of sixteen values: one line "%d=%.17g\n" per id, with a point as
// decimal separator whatever the locale.
std::string stateText(const double* values);
// Parses a state text into values (16 entries): lines "key=value", the last valid
// line of a key wins, keys outside 0..15 and non-finite values are skipped, values
// are clamped, and every parameter without a valid line takes its default.
void parseState(const char* text, size_t size, double* values);

// Longest state stream accepted, bytes.
constexpr size_t STATE_MAX_BYTES = 65536;
