#include "params/numtext.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace numtext {

namespace {
// One "C" locale object for the process, made on first use (thread-safe static).
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

size_t finish(char* out, size_t cap, char* end) {
    size_t n = size_t(end - out);
    if (n >= cap) n = cap - 1;
    out[n] = '\0';
    return n;
}
} // namespace

size_t formatG17(double v, char* out, size_t cap) {
    // std::to_chars never consults the locale and, with a precision, rounds as printf.
    auto r = std::to_chars(out, out + cap - 1, v, std::chars_format::general, 17);
    return finish(out, cap, r.ec == std::errc() ? r.ptr : out);
}

size_t formatFixed(double v, int decimals, bool plus, char* out, size_t cap) {
    char* p = out;
    char* last = out + cap - 1;
    if (plus && !std::signbit(v) && p < last) *p++ = '+';
    auto r = std::to_chars(p, last, v, std::chars_format::fixed, decimals);
    return finish(out, cap, r.ec == std::errc() ? r.ptr : p);
}

double parseDouble(const char* text, const char** end) {
    char* stop = nullptr;
    locale_t loc = cLocale();
    double v = loc ? strtod_l(text, &stop, loc) : std::strtod(text, &stop);
    if (end) *end = stop;
    return v;
}

} // namespace numtext
