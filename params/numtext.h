// Numbers as text with a point as the decimal separator, whatever the process's
// locale. Hosts often run with the user's locale (LC_NUMERIC de_DE and the like);
// saved states and parameter texts must read back the same everywhere.
#pragma once

#include <cstddef>

namespace numtext {

// Like snprintf "%.17g" in the C locale: 17 significant digits, enough for any
// double to read back exactly. Writes a terminated string; answers its length.
// cap must be at least 32.
size_t formatG17(double v, char* out, size_t cap);

// Like snprintf "%.*f" (with "%+.*f" when plus) in the C locale. Answers the length
// of the terminated string; cap must be at least 2.
size_t formatFixed(double v, int decimals, bool plus, char* out, size_t cap);

// Like strtod in the C locale: leading white space, sign, decimals, exponent,
// hexadecimal, infinity and not-a-number; reading stops at the first character that
// cannot continue the number; 0 when there is none. *end (when given) receives where
// reading stopped.
double parseDouble(const char* text, const char** end = nullptr);

} // namespace numtext
