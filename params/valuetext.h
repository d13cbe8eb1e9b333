// The text of a parameter value and the value of a text, as the host shows and
// types them. Pure functions of their arguments, usable without an instance.
#pragma once

#include <cstddef>

// Writes the text of value v of parameter id (0..15) into out (truncated to cap,
// always terminated when cap > 0). rangeValue is the current value of the range
// switch (parameter 14): a gain knob's text follows it.
void valueText(int id, double v, double rangeValue, char* out, size_t cap);

// The plain value of a text for parameter id: a switch's position when the text
// begins with one of its names, else the leading number (0 when there is none).
// Not clamped.
double textValue(int id, const char* text);
