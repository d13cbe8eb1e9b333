// The saved state as text: one line "id=value\n" per parameter with a point as the
// decimal separator (and st_save's line of the editor width). Pure functions of their arguments,
// usable without an instance.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The state text of the NUM_PARAMS values: one line "%d=%.17g\n" per id, with a point as
// decimal separator whatever the locale.
std::string stateText(const double* values);
// Parses a state text into values (NUM_PARAMS entries): lines "key=value", the last valid
// line of a key wins; lines whose key or value holds no number ("13=", "x=2"), keys
// outside the parameter ids and non-finite values are skipped; values are clamped,
// and every parameter without a valid line takes its default.
void parseState(const char* text, size_t size, double* values);

// The editor's width travels with the state as one more line, "1000=<pixels>": a key
// far above the parameter ids (which a build that does not know it skips, as it skips
// any id it has no parameter for), so every state still loads in both directions.
constexpr long EDITOR_WIDTH_KEY = 1000;
// The line "1000=<width>\n", the width written as the values are.
std::string editorWidthLine(double width);
// The width the last line of EDITOR_WIDTH_KEY with a finite number gives (read as
// parseState reads a line); false when the text has none.
bool parseEditorWidth(const char* text, size_t size, double* width);

// Longest state stream accepted, bytes.
constexpr size_t STATE_MAX_BYTES = 65536;

// The line numbers (1 for the first) of the lines of a state text the format cannot
// mean: anything but blank lines and "id=value" with a parameter id (or the editor
// width's key) and a finite number
// (a trailing carriage return allowed). parseState skips them, or reads a number at
// their start ("2 dB" as 2); a tool can name them.
std::vector<int> unreadStateLines(const char* text, size_t size);
