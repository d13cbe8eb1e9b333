// The saved state as text: sixteen lines "id=value\n" with a point as the decimal
// separator. Pure functions of their arguments, usable without an instance.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The state text of sixteen values: one line "%d=%.17g\n" per id, with a point as
// decimal separator whatever the locale.
std::string stateText(const double* values);
// Parses a state text into values (16 entries): lines "key=value", the last valid
// line of a key wins, keys outside 0..15 and non-finite values are skipped, values
// are clamped, and every parameter without a valid line takes its default.
void parseState(const char* text, size_t size, double* values);

// Longest state stream accepted, bytes.
constexpr size_t STATE_MAX_BYTES = 65536;

// The line numbers (1 for the first) of the lines of a state text the format cannot
// mean: anything but blank lines and "id=value" with an id 0..15 and a finite number
// (a trailing carriage return allowed). parseState skips or misreads them (a line
// "mid2.gain=3" sets parameter 0, as strtol reads the key); a tool can name them.
std::vector<int> unreadStateLines(const char* text, size_t size);
