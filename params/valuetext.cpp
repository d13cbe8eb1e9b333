#include "params/valuetext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "dsp/controls.h"
#include "params/numtext.h"
#include "params/ptable.h"

namespace {

// Half a step of the last digit each format shows: a typed value this close beyond a
// knob's end prints the same as the end, so it is the end ("Q 4.32" is the narrow end,
// whose exact value is 4.3185).
constexpr double DB_TOL = 0.05; // "%+.1f dB"
constexpr double Q_TOL = 0.005; // "Q %.2f", "%.2f oct"
constexpr double HZ_TOL = 0.5;  // "%.0f Hz" below 1 kHz
constexpr double KHZ_TOL = 5.0; // "%.2f kHz" from 1 kHz up, in Hz

// Appends s to out at *n, keeping room for the terminator.
void put(char* out, size_t cap, size_t* n, const char* s) {
    while (*s && *n + 1 < cap) out[(*n)++] = *s++;
}

std::string fixed(double v, int decimals, bool plus) {
    // Large enough for the longest fixed-point double printf could write.
    char num[400];
    numtext::formatFixed(v, decimals, plus, num, sizeof num);
    return num;
}

std::string qText(double q) {
    return "Q " + fixed(q, 2, false) + " (" + fixed(oeq::octaves(q), 2, false) + " oct)";
}

char lowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isSpace(s[a])) ++a;
    while (b > a && isSpace(s[b - 1])) --b;
    return s.substr(a, b - a);
}

std::string lower(const std::string& s) {
    std::string r;
    for (char c : s) r += lowerChar(c);
    return r;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// The case-blind word w at s (within end).
bool wordAt(const char* s, const char* end, const char* w) {
    size_t n = std::strlen(w);
    if (size_t(end - s) < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lowerChar(s[i]) != w[i]) return false;
    return true;
}

// A number at p: optional sign, digits with a point or a comma as the decimal
// separator, an optional exponent; or the words inf, infinity and nan. No locale is
// consulted. Advances p past it; false (p unchanged) when there is none.
bool readNumber(const char*& p, const char* end, double& v) {
    const char* s = p;
    bool neg = false;
    if (s < end && (*s == '+' || *s == '-')) neg = *s++ == '-';
    for (const char* w : {"infinity", "inf", "nan"}) {
        if (!wordAt(s, end, w)) continue;
        v = w[0] == 'n' ? std::numeric_limits<double>::quiet_NaN()
                        : std::numeric_limits<double>::infinity();
        if (neg) v = -v;
        p = s + std::strlen(w);
        return true;
    }
    std::string digits;
    bool point = false, any = false;
    while (s < end) {
        if (isDigit(*s)) {
            digits += *s++;
            any = true;
        } else if ((*s == '.' || (*s == ',' && s + 1 < end && isDigit(s[1]))) && !point) {
            digits += '.';
            point = true;
            ++s;
        } else {
            break;
        }
    }
    if (!any) return false;
    if (s < end && (*s == 'e' || *s == 'E')) {
        const char* e = s + 1;
        std::string ex = "e";
        if (e < end && (*e == '+' || *e == '-')) ex += *e++;
        if (e < end && isDigit(*e)) {
            while (e < end && isDigit(*e)) ex += *e++;
            digits += ex;
            s = e;
        }
    }
    double x = numtext::parseDouble(digits.c_str()); // overflow gives infinity
    v = neg ? -x : x;
    p = s;
    return true;
}

// A typed quantity: "knob 3", "Q 0.9 (1.55 oct)", "1/3 oct", "+3 dB", "2.5k".
struct Quantity {
    double number = 0;
    double octaves = std::numeric_limits<double>::quiet_NaN(); // "(N oct)" after a Q
    bool knob = false;                                         // "knob N": a plain position
    bool q = false;                                            // "Q N": a quality factor
    std::string unit; // what follows the number, lower case, white space removed
};

// The rest of a text from p, lower case, without white space.
std::string squashRest(const char* p, const char* end) {
    std::string r;
    for (; p < end; ++p)
        if (!isSpace(*p)) r += lowerChar(*p);
    return r;
}

bool readQuantity(const std::string& text, Quantity& q) {
    const char* p = text.data();
    const char* end = p + text.size();
    auto skipSeparators = [&] {
        while (p < end && (isSpace(*p) || *p == '=' || *p == ':')) ++p;
    };
    if (wordAt(p, end, "knob")) {
        p += 4;
        skipSeparators();
        q.knob = true;
    } else if (p < end && lowerChar(*p) == 'q') {
        ++p;
        skipSeparators();
        q.q = true;
    }
    if (!readNumber(p, end, q.number)) return false;
    if (!q.knob && !q.q && p < end && *p == '/') { // a fraction such as 1/3 (octave)
        const char* s = p + 1;
        double den = 0;
        if (readNumber(s, end, den) && den != 0) {
            q.number /= den;
            p = s;
        }
    }
    q.unit = squashRest(p, end);
    if (q.q && !q.unit.empty()) { // "Q 0.89 (1.55 oct)", as the value text prints it
        std::string u = q.unit;
        const char* s = u.data();
        const char* e = s + u.size();
        double n = 0;
        if (*s == '(' && readNumber(++s, e, n) && std::string(s, e) == "oct)") {
            q.octaves = n;
            q.unit.clear();
        }
    }
    return true;
}

TextValue result(TextRead how, double value) {
    TextValue r;
    r.how = how;
    r.value = value;
    return r;
}

// A switch position typed as a short form: a frequency, a range in dB, a word.
bool shortForm(int id, const std::string& t, double& out) {
    std::string lt = lower(t);
    if (id == pid::HighFreq && lt == "shelf") return out = 0, true;
    if (id == pid::EqOn) {
        if (lt == "off" || lt == "bypass" || lt == "bypassed") return out = 0, true;
        if (lt == "on") return out = 1, true;
    }
    std::string s = t;
    if (startsWith(s, "+/-"))
        s = s.substr(3);
    else if (startsWith(s, "\xc2\xb1"))
        s = s.substr(2); // the plus-minus sign in UTF-8
    Quantity q;
    if (!readQuantity(trim(s), q) || q.q || q.knob) return false;
    bool hz = q.unit == "hz", khz = q.unit == "k" || q.unit == "khz";
    if (id == pid::LowFreq && (q.unit.empty() || hz || khz)) {
        double f = khz ? q.number * 1000 : q.number;
        for (int i = 0; i < 4; ++i)
            if (std::fabs(f - oeq::LOW_F[i]) < 1e-6) return out = i, true;
    }
    if (id == pid::HighFreq && (q.unit.empty() || hz || khz)) {
        double f = hz ? q.number : q.number * 1000; // a bare 12 means 12 kHz here
        for (int i = 0; i < 4; ++i)
            if (std::fabs(f - oeq::HIGH_F[i]) < 1e-6) return out = i, true;
    }
    if (id == pid::Range && (q.unit.empty() || q.unit == "db")) {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(std::fabs(q.number) - oeq::RANGE_DB[i]) < 1e-9) return out = i, true;
    }
    return false;
}

// The host's bypass: its two names in any case, or a position number. Any other word
// (the start of a name, "yes", "bypassed") is refused rather than read as "Off".
TextValue readBypass(const char* text) {
    const std::string t = trim(text);
    const std::string lt = lower(t);
    if (lt == "on") return result(TextRead::Value, 1);
    if (lt == "off") return result(TextRead::Value, 0);
    Quantity q;
    if (!readQuantity(t, q) || q.q || !q.unit.empty()) return result(TextRead::NotPosition, 0);
    if (std::isnan(q.number)) return result(TextRead::WrongUnit, 0);
    if (q.number < 0 || q.number > 1)
        return result(TextRead::OutOfReach, std::clamp(q.number, 0.0, 1.0));
    return result(TextRead::Value, q.number);
}

TextValue readSwitch(int id, const char* text) {
    if (id == pid::Bypass) return readBypass(text);
    const ParamDef& d = PD[id];
    // The host's own text: a whole name the text begins with, in table order.
    for (int i = 0; i < d.nNames; ++i)
        if (std::strncmp(text, d.valueNames[i], std::strlen(d.valueNames[i])) == 0)
            return result(TextRead::Value, i);
    const std::string t = trim(text);
    Quantity q;
    const bool plain = readQuantity(t, q) && !q.q && (q.knob || q.unit.empty());
    if (plain && std::isnan(q.number)) return result(TextRead::WrongUnit, 0);
    // A position number within the travel (2.7 is allowed, as in a saved state).
    if (plain && q.number >= d.min && q.number <= d.max) return result(TextRead::Value, q.number);
    double sf = 0;
    if (!q.knob && shortForm(id, t, sf)) return result(TextRead::Value, sf);
    // The start of one name, or a whole name starting the text, in any case.
    const std::string lt = lower(t);
    TextValue hits = result(TextRead::Ambiguous, 0);
    int n = 0;
    for (int i = 0; i < d.nNames && !lt.empty(); ++i) {
        std::string ln = lower(d.valueNames[i]);
        if (ln == lt) return result(TextRead::Value, i);
        if (startsWith(ln, lt) || startsWith(lt, ln)) {
            hits.candidates |= 1u << i;
            hits.value = i;
            ++n;
        }
    }
    if (n == 1) return result(TextRead::Value, hits.value);
    if (n > 1) return hits;
    if (plain) return result(TextRead::OutOfReach, std::clamp(q.number, d.min, d.max));
    Quantity any;
    if (readQuantity(t, any)) return result(TextRead::NotPosition, 0);
    return result(TextRead::NoNumber, 0);
}

TextValue readGain(const Quantity& q, double rangeValue) {
    if (q.q || !(q.unit.empty() || q.unit == "db") || std::isnan(q.number))
        return result(TextRead::WrongUnit, 0);
    const int r = rangePosition(rangeValue);
    const double full = oeq::RANGE_DB[r];
    double db = q.number;
    if (std::fabs(db) > full + DB_TOL) return result(TextRead::OutOfReach, db > 0 ? 5 : -5);
    db = std::clamp(db, -full, full);
    // "-0.0 dB" is a cut smaller than 0.05 dB: the middle of what that text stands for.
    if (db == 0 && std::signbit(db)) db = -DB_TOL / 2;
    return result(TextRead::Value,
                  5 * invertLaw([r](double x) { return oeq::gainDb(x, r); }, -1, 1, db));
}

TextValue readOutput(const Quantity& q) {
    if (q.q || !(q.unit.empty() || q.unit == "db") || std::isnan(q.number))
        return result(TextRead::WrongUnit, 0);
    const ParamDef& d = PD[pid::Output];
    if (q.number < d.min - DB_TOL || q.number > d.max + DB_TOL)
        return result(TextRead::OutOfReach, std::clamp(q.number, d.min, d.max));
    return result(TextRead::Value, std::clamp(q.number, d.min, d.max));
}

TextValue readMidFreq(int id, const Quantity& q) {
    const bool khz = q.unit == "k" || q.unit == "khz";
    if (q.q || !(q.unit.empty() || q.unit == "hz" || khz) || std::isnan(q.number))
        return result(TextRead::WrongUnit, 0);
    const int band = (id - pid::Mid1Freq) / 3;
    auto law = [band](double x) { return oeq::midFreq(band, x); };
    const double f = khz ? q.number * 1000 : q.number;
    const double lo = law(0), hi = law(1);
    const double tol = f >= 1000 ? KHZ_TOL : HZ_TOL;
    if (f < lo - tol) return result(TextRead::OutOfReach, 0);
    if (f > hi + tol) return result(TextRead::OutOfReach, 10);
    double v = 10 * invertLaw(law, 0, 1, std::clamp(f, lo, hi));
    // Keep the side of 1 kHz the typed form stands for, so that "1000 Hz" (999.5 Hz up
    // to just below 1 kHz) and "1.00 kHz" each read back as themselves. The knob value
    // is what the value text is made from, so it is the one nudged.
    for (int i = 0; i < 1000 && khz && f >= 1000 && law(v / 10) < 1000 && v < 10; ++i)
        v = std::nextafter(v, 20.0);
    for (int i = 0; i < 1000 && !khz && f < 1000 + HZ_TOL && law(v / 10) >= 1000 && v > 0; ++i)
        v = std::nextafter(v, -1.0);
    return result(TextRead::Value, v);
}

// The quality factor of a band-pass N octaves wide: Q = sqrt(2^N) / (2^N - 1).
double qOfOctaves(double n) {
    const double p = std::pow(2.0, n);
    return std::sqrt(p) / (p - 1);
}

TextValue readMidQ(const Quantity& q) {
    const bool oct = q.unit == "oct" || q.unit == "octave" || q.unit == "octaves";
    if (!(q.unit.empty() || oct) || std::isnan(q.number)) return result(TextRead::WrongUnit, 0);
    const double qLo = oeq::midQ(0), qHi = oeq::midQ(1);
    double Q = q.number;
    if (oct) {
        // Broad is knob 0; a width beyond either end is out of reach.
        const double nLo = oeq::octaves(qHi), nHi = oeq::octaves(qLo);
        if (!(q.number >= nLo - Q_TOL)) return result(TextRead::OutOfReach, 10);
        if (q.number > nHi + Q_TOL) return result(TextRead::OutOfReach, 0);
        Q = qOfOctaves(std::clamp(q.number, nLo, nHi));
    } else {
        if (Q < qLo - Q_TOL) return result(TextRead::OutOfReach, 0);
        if (Q > qHi + Q_TOL) return result(TextRead::OutOfReach, 10);
        if (q.octaves - Q_TOL > 0) {
            // Both figures as the value text prints them: a Q whose rounded figures are
            // both those shown (the two roundings cut one interval of Q).
            double lo = std::max({Q - Q_TOL, qOfOctaves(q.octaves + Q_TOL), qLo});
            double hi = std::min({Q + Q_TOL, qOfOctaves(q.octaves - Q_TOL), qHi});
            if (lo < hi && (Q <= lo || Q >= hi)) Q = 0.5 * (lo + hi);
        }
    }
    Q = std::clamp(Q, qLo, qHi);
    return result(TextRead::Value, 10 * invertLaw([](double x) { return oeq::midQ(x); }, 0, 1, Q));
}

} // namespace

double invertLaw(const std::function<double(double)>& f, double lo, double hi, double target) {
    if (target <= f(lo)) return lo;
    if (target >= f(hi)) return hi;
    // 80 halvings take any interval of doubles within 0..10 down to adjacent values.
    for (int i = 0; i < 80 && lo < hi; ++i) {
        double mid = 0.5 * (lo + hi);
        if (mid <= lo || mid >= hi) break;
        double y = f(mid);
        if (y == target) return mid;
        if (y < target)
            lo = mid;
        else
            hi = mid;
    }
    return std::fabs(f(lo) - target) < std::fabs(f(hi) - target) ? lo : hi;
}

std::string dbText(double db) {
    return fixed(db, 1, true) + " dB";
}

std::string hzText(double hz) {
    return hz >= 1000 ? fixed(hz / 1000, 2, false) + " kHz" : fixed(hz, 0, false) + " Hz";
}

std::string fixedText(double v, int decimals) {
    return fixed(v, decimals, false);
}

void valueText(int id, double v, double rangeValue, char* out, size_t cap) {
    if (!out || cap == 0) return;
    size_t n = 0;
    // A knob's text is that of the value it would take: beyond either end is that end,
    // and not a number is the top, as when a value is applied (else the output level
    // would print 1e300 in 300 digits, "+inf dB" or "+nan dB").
    if (!isSwitchParam(id)) v = clampParam(id, v);
    if (isSwitchParam(id)) {
        put(out, cap, &n, PD[id].valueNames[switchPosition(id, v)]);
    } else if (id == pid::Output) {
        put(out, cap, &n, dbText(v).c_str());
    } else if (isGainParam(id)) {
        put(out, cap, &n, dbText(oeq::gainDb(v / 5, rangePosition(rangeValue))).c_str());
    } else if (isMidFreqParam(id)) {
        put(out, cap, &n, hzText(oeq::midFreq((id - pid::Mid1Freq) / 3, v / 10)).c_str());
    } else {
        // Mid Q: the knob sweeps Q geometrically from 5 octaves (0) to 1/3 octave (10).
        double x = v / 10;
        if (std::isnan(x)) x = 1;
        put(out, cap, &n, qText(oeq::midQ(x)).c_str());
    }
    out[n] = '\0';
}

TextValue readValueText(int id, const char* text, double rangeValue) {
    if (!text || id < 0 || id >= NUM_PARAMS) return result(TextRead::NoNumber, 0);
    if (isSwitchParam(id)) return readSwitch(id, text);
    Quantity q;
    if (!readQuantity(trim(text), q)) return result(TextRead::NoNumber, 0);
    if (q.knob) {
        const ParamDef& d = PD[id];
        if (std::isnan(q.number) || !q.unit.empty()) return result(TextRead::WrongUnit, 0);
        if (q.number < d.min || q.number > d.max)
            return result(TextRead::OutOfReach, std::clamp(q.number, d.min, d.max));
        return result(TextRead::Value, q.number);
    }
    if (id == pid::Output) return readOutput(q);
    if (isGainParam(id)) return readGain(q, rangeValue);
    if (isMidFreqParam(id)) return readMidFreq(id, q);
    return readMidQ(q);
}
