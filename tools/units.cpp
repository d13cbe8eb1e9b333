#include "tools/units.h"

#include "dsp/controls.h"
#include "params/ptable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace oeqtool {
namespace {

// Reach tolerances: a value that prints the same as the end of the knob's travel is
// taken as that end ("Q 4.32" and "0.33 oct" are the narrow end, whose exact values
// are 4.3185 and 0.3333). They are half a step of the last digit the text shows.
constexpr double DB_TOL = 0.05; // "%+.1f dB"
constexpr double Q_TOL = 0.005; // "Q %.2f", "%.2f oct"
constexpr double HZ_TOL = 0.5;  // "%.0f Hz" below 1 kHz
constexpr double KHZ_TOL = 5.0; // "%.2f kHz" from 1 kHz up, in Hz

const double RANGE_DB[3] = {6, 12, 20};
const double LOW_HZ[4] = {40, 60, 100, 160};
const double HIGH_HZ[4] = {20000, 12000, 8000, 4000};

std::string fmt(const char* f, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

char lowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string lower(const std::string& s) {
    std::string r;
    for (char c : s) r += lowerChar(c);
    return r;
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// Letters and digits only, lower case: "Mid 2: Frequency" -> "mid2frequency".
std::string squash(const std::string& s) {
    std::string r;
    for (char c : s) {
        char l = lowerChar(c);
        if ((l >= 'a' && l <= 'z') || (l >= '0' && l <= '9')) r += l;
    }
    return r;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Reads an optionally signed finite decimal number at p (no locale: the point is the
// decimal separator whatever the environment says). Advances p past it.
bool readNumber(const char*& p, const char* end, double& v) {
    const char* s = p;
    bool neg = false;
    if (s < end && (*s == '+' || *s == '-')) {
        neg = *s == '-';
        ++s;
    }
    if (s >= end || !((*s >= '0' && *s <= '9') || *s == '.')) return false;
    double x = 0;
    auto r = std::from_chars(s, end, x, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(x)) return false;
    v = neg ? -x : x;
    p = r.ptr;
    return true;
}

// A number with the unit typed after it: "+3 dB", "2.5k", "1/3 oct", "Q 0.9".
struct Quantity {
    double number = 0;
    std::string unit; // lower case, spaces removed; "q" for a leading Q
};

bool readQuantity(const std::string& text, Quantity& q) {
    const char* p = text.data();
    const char* end = p + text.size();
    q.unit.clear();
    if (p < end && (*p == 'q' || *p == 'Q')) {
        const char* s = p + 1;
        while (s < end && (*s == ' ' || *s == '=' || *s == ':')) ++s;
        if (!readNumber(s, end, q.number)) return false;
        q.unit = "q";
        p = s;
    } else {
        if (!readNumber(p, end, q.number)) return false;
        if (p < end && *p == '/') { // a fraction such as 1/3 (octave)
            const char* s = p + 1;
            double den = 0;
            if (!readNumber(s, end, den) || den == 0) return false;
            q.number /= den;
            p = s;
        }
    }
    std::string rest;
    for (; p < end; ++p)
        if (*p != ' ' && *p != '\t') rest += lowerChar(*p);
    if (q.unit == "q") return rest.empty();
    q.unit = rest;
    return true;
}

// "+12.0 dB", "2.00 kHz", "122 Hz", "Q 0.89", "1.55 oct": the way the plugin shows them.
std::string showDb(double db) {
    return fmt("%+.1f dB", db);
}
std::string showHz(double f) {
    return f >= 1000 ? fmt("%.2f kHz", f / 1000) : fmt("%.0f Hz", f);
}

double gainLaw(double x, int range) {
    return oeq::gainDb(x, range);
}

std::string positionsHint(int id) {
    switch (id) {
    case pid::LowFreq:
        return "40, 60, 100 or 160 (Hz), a name such as \"60 Hz bell\", or a position 0 to 3";
    case pid::HighFreq:
        return "20k (the shelf, or \"shelf\"), 12k, 8k or 4k, a name such as \"8 kHz bell\", "
               "or a position 0 to 3";
    case pid::EqOn:
        return "on, off (or bypass), or a position 0 or 1";
    case pid::Range:
        return "6, 12 or 20 (dB, also written +/-12 dB), or a position 0 to 2";
    default:
        return "";
    }
}

// A switch position typed as a short form: a frequency, a range in dB, a word.
bool shortForm(int id, const std::string& t, double& out) {
    std::string lt = lower(t);
    if (id == pid::HighFreq && lt == "shelf") return out = 0, true;
    if (id == pid::EqOn && (lt == "bypass" || lt == "bypassed")) return out = 0, true;
    std::string s = t;
    if (startsWith(s, "+/-"))
        s = s.substr(3);
    else if (startsWith(s, "\xc2\xb1"))
        s = s.substr(2); // the plus-minus sign in UTF-8
    Quantity q;
    if (!readQuantity(trim(s), q) || q.unit == "q") return false;
    bool hz = q.unit == "hz", khz = q.unit == "k" || q.unit == "khz";
    if (id == pid::LowFreq && (q.unit.empty() || hz || khz)) {
        double f = khz ? q.number * 1000 : q.number;
        for (int i = 0; i < 4; ++i)
            if (std::fabs(f - LOW_HZ[i]) < 1e-6) return out = i, true;
    }
    if (id == pid::HighFreq && (q.unit.empty() || hz || khz)) {
        double f = hz ? q.number : q.number * 1000; // a bare 12 means 12 kHz here
        for (int i = 0; i < 4; ++i)
            if (std::fabs(f - HIGH_HZ[i]) < 1e-6) return out = i, true;
    }
    if (id == pid::Range && (q.unit.empty() || q.unit == "db")) {
        for (int i = 0; i < 3; ++i)
            if (std::fabs(std::fabs(q.number) - RANGE_DB[i]) < 1e-9) return out = i, true;
    }
    return false;
}

bool parseSwitch(int id, const std::string& t, double& out, std::string& err) {
    const ParamDef& d = PD[id];
    Quantity q;
    // A bare number within the switch's travel is its plain position (2.7 is allowed,
    // as in a saved state; it acts as the nearest position).
    if (readQuantity(t, q) && q.unit.empty() && q.number >= d.min && q.number <= d.max)
        return out = q.number, true;
    if (shortForm(id, t, out)) return true;
    // Names: the typed text starts a name ("60 Hz", "on"), or a whole name starts it.
    std::string lt = lower(t);
    std::vector<int> hits;
    for (int i = 0; i < d.nNames; ++i) {
        std::string ln = lower(d.valueNames[i]);
        if (ln == lt) return out = i, true;
        if (startsWith(ln, lt) || startsWith(lt, ln)) hits.push_back(i);
    }
    if (hits.size() == 1) return out = hits[0], true;
    if (hits.size() > 1) {
        std::string names;
        for (int h : hits)
            names += std::string(names.empty() ? "" : ", ") + "\"" + d.valueNames[h] + "\"";
        err = fmt("%s: \"%s\" could be any of %s; type more of the name", d.name, t.c_str(),
                  names.c_str());
        return false;
    }
    err = fmt("%s: \"%s\" is not one of its positions; use %s", d.name, t.c_str(),
              positionsHint(id).c_str());
    return false;
}

bool outOfTravel(int id, const std::string& t, std::string& err) {
    const ParamDef& d = PD[id];
    err =
        fmt("%s: knob position %s is outside its travel %g to %g", d.name, t.c_str(), d.min, d.max);
    return false;
}

bool wrongUnit(int id, const std::string& t, const char* use, std::string& err) {
    err = fmt("%s: \"%s\" is not understood; use %s", PD[id].name, t.c_str(), use);
    return false;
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

int findParam(const std::string& key, std::string& err) {
    std::string t = trim(key);
    if (t.empty()) {
        err = "empty parameter name";
        return -1;
    }
    if (t.find_first_not_of("0123456789") == std::string::npos) {
        long id = t.size() > 3 ? 999 : std::stol(t);
        if (id < NUM_PARAMS) return int(id);
        err = fmt("no parameter has the id %s (the ids are 0 to 15; see --list)", t.c_str());
        return -1;
    }
    std::string k = squash(t);
    std::vector<int> hits;
    for (int i = 0; i < NUM_PARAMS; ++i) {
        std::string n = squash(PD[i].name);
        if (n == k) return i;
        if (!k.empty() && startsWith(n, k)) hits.push_back(i);
    }
    if (hits.size() == 1) return hits[0];
    if (hits.empty()) {
        err = fmt("unknown parameter \"%s\" (see --list for the names and ids)", t.c_str());
    } else {
        std::string names;
        for (int h : hits)
            names += std::string(names.empty() ? "" : ", ") + "\"" + PD[h].name + "\"";
        err = fmt("parameter \"%s\" could be any of %s; type more of the name", t.c_str(),
                  names.c_str());
    }
    return -1;
}

bool parseValue(int id, const std::string& text, const double* values, double& out,
                std::string& err) {
    if (id < 0 || id >= NUM_PARAMS) {
        err = fmt("no parameter has the id %d", id);
        return false;
    }
    const ParamDef& d = PD[id];
    std::string t = trim(text);
    if (t.empty()) {
        err = fmt("%s: no value given", d.name);
        return false;
    }
    if (isSwitchParam(id)) return parseSwitch(id, t, out, err);

    Quantity q;
    bool isNumber = readQuantity(t, q);
    if (isNumber && (q.unit.empty() || (id == pid::Output && q.unit == "db"))) {
        // A plain position; the output level's position is its level in dB.
        if (q.number < d.min || q.number > d.max) {
            if (id == pid::Output) {
                err = fmt("%s: %s is out of range; the output level reaches -24.0 dB to "
                          "+24.0 dB",
                          d.name, t.c_str());
                return false;
            }
            return outOfTravel(id, t, err);
        }
        out = q.number;
        return true;
    }

    if (isGainParam(id)) {
        if (!isNumber || q.unit != "db")
            return wrongUnit(id, t, "a gain in dB such as \"+3 dB\", or a knob position -5 to 5",
                             err);
        int r = rangePosition(values[pid::Range]);
        double full = RANGE_DB[r];
        double db = q.number;
        if (std::fabs(db) > full + DB_TOL) {
            err = fmt("%s: %s is out of range; at range +/-%g dB the knob reaches %s to %s "
                      "(a wider range is --set range=20)",
                      d.name, t.c_str(), full, showDb(-full).c_str(), showDb(full).c_str());
            if (r == 2) err = err.substr(0, err.find(" (a wider"));
            return false;
        }
        double x = invertLaw([r](double v) { return gainLaw(v, r); }, -1, 1, db);
        out = 5 * x;
        return true;
    }

    if (isMidFreqParam(id)) {
        int band = (id - pid::Mid1Freq) / 3;
        bool hz = q.unit == "hz", khz = q.unit == "k" || q.unit == "khz";
        if (!isNumber || !(hz || khz))
            return wrongUnit(id, t,
                             "a frequency such as \"120 Hz\" or \"2.5 kHz\", or a knob "
                             "position 0 to 10",
                             err);
        double f = khz ? q.number * 1000 : q.number;
        double lo = oeq::midFreq(band, 0), hi = oeq::midFreq(band, 1);
        double tol = f >= 1000 ? KHZ_TOL : HZ_TOL;
        if (f < lo - tol || f > hi + tol) {
            err = fmt("%s: %s is out of range; the knob reaches %s to %s", d.name, t.c_str(),
                      showHz(lo).c_str(), showHz(hi).c_str());
            return false;
        }
        double x = invertLaw([band](double v) { return oeq::midFreq(band, v); }, 0, 1, f);
        out = 10 * x;
        return true;
    }

    // The mid Q knobs: a quality factor, or a bandwidth in octaves.
    bool isQ = q.unit == "q";
    bool isOct = q.unit == "oct" || q.unit == "octave" || q.unit == "octaves";
    if (!isNumber || !(isQ || isOct))
        return wrongUnit(id, t,
                         "a quality factor such as \"Q 0.9\", a width such as \"1.5 oct\", "
                         "or a knob position 0 to 10",
                         err);
    double qLo = oeq::midQ(0), qHi = oeq::midQ(1);
    double Q = q.number;
    if (isOct) {
        double nLo = oeq::octaves(qHi), nHi = oeq::octaves(qLo);
        double n = q.number;
        if (!(n >= nLo - Q_TOL && n <= nHi + Q_TOL)) {
            err = fmt("%s: %s is out of range; the knob reaches %.2f to %.2f octaves", d.name,
                      t.c_str(), nLo, nHi);
            return false;
        }
        // A band-pass N octaves wide: Q = sqrt(2^N) / (2^N - 1).
        n = std::min(std::max(n, nLo), nHi);
        double p = std::pow(2.0, n);
        Q = std::sqrt(p) / (p - 1);
    } else if (!(Q >= qLo - Q_TOL && Q <= qHi + Q_TOL)) {
        err = fmt("%s: %s is out of range; the knob reaches Q %.2f to Q %.2f", d.name, t.c_str(),
                  qLo, qHi);
        return false;
    }
    out = 10 * invertLaw([](double v) { return oeq::midQ(v); }, 0, 1, Q);
    return true;
}

} // namespace oeqtool
