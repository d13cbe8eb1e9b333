/*
 * Turns what a person types for --set into a parameter id and a plain value, with messages that
 * say what would have worked. findParam tries an id, then an exact squashed name, then a unique
 * squashed prefix. parseValue leaves the reading to readValueText and only picks the message for
 * each way it fails, using hints that read PD and the current range. Both report failure through
 * err, and neither changes any parameter.
 */
#include "tools/units.h"

#include "tools/excerpt.h"

#include "dsp/controls.h"
#include "params/ptable.h"
#include "params/valuetext.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace oeqtool {
namespace {

// Formats into a fixed 512-byte buffer. vsnprintf truncates a longer message and still ends it
// with a zero.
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

// Only spaces and tabs are cut, from both ends. An all-blank text gives an empty string, which
// both callers report as missing.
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

// Only the switches have position lists; a knob id gives an empty text, and parseValue asks for
// this only when isSwitchParam holds.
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
    case pid::Bypass:
        return "on, off, or a position 0 or 1";
    case pid::Channels:
        return "stereo, mid, side, left or right, or a position 0 to 4";
    default:
        return "";
    }
}

// What a knob accepts, for the message about a text it does not understand.
const char* unitsHint(int id) {
    if (id == pid::Output) return "a level in dB such as \"-6 dB\" or -6";
    if (isGainParam(id)) return "a gain in dB such as \"+3 dB\", or a knob position \"knob 2.5\"";
    if (isMidFreqParam(id))
        return "a frequency such as \"120 Hz\" (or 120) or \"2.5 kHz\", or a knob position "
               "\"knob 7.5\"";
    // Every id that is not the output, a gain or a mid frequency gets this Q text.
    return "a quality factor such as \"Q 0.9\" (or 0.9), a width such as \"1.5 oct\", or a "
           "knob position \"knob 5\"";
}

// The values a knob reaches, as its text shows them.
std::string reachHint(int id, const double* values) {
    const ParamDef& d = PD[id];
    if (id == pid::Output)
        return "the output level reaches " + dbText(d.min) + " to " + dbText(d.max);
    if (isGainParam(id)) {
        // The range switch's plain value picks the full scale. At position 2, the widest, no hint
        // to widen is added.
        int r = rangePosition(values[pid::Range]);
        double full = oeq::RANGE_DB[r];
        std::string s = fmt("at range +/-%g dB the knob reaches ", full) + dbText(-full) + " to " +
                        dbText(full);
        return r == 2 ? s : s + " (a wider range is --set range=20)";
    }
    if (isMidFreqParam(id)) {
        // The mid parameters come three per band, so an id three past Mid1Freq gives band 1.
        int band = (id - pid::Mid1Freq) / 3;
        return "the knob reaches " + hzText(oeq::midFreq(band, 0)) + " to " +
               hzText(oeq::midFreq(band, 1));
    }
    // The widths are printed from octaves(qHi) to octaves(qLo), the reverse order of the Q pair.
    double qLo = oeq::midQ(0), qHi = oeq::midQ(1);
    return "the knob reaches Q " + fixedText(qLo, 2) + " to Q " + fixedText(qHi, 2) + ", or " +
           fixedText(oeq::octaves(qHi), 2) + " to " + fixedText(oeq::octaves(qLo), 2) + " octaves";
}

} // namespace

int findParam(const std::string& key, std::string& err) {
    std::string t = trim(key);
    if (t.empty()) {
        err = "empty parameter name";
        return -1;
    }
    // A text of digits only is an id: "7" gives 7. More than three digits count as 999, so stol
    // never overflows and the id is refused.
    if (t.find_first_not_of("0123456789") == std::string::npos) {
        long id = t.size() > 3 ? 999 : std::stol(t);
        if (id < NUM_PARAMS) return int(id);
        err = fmt("no parameter has the id %s (the ids are 0 to %d; see --list)",
                  excerpt(t).c_str(), NUM_PARAMS - 1);
        return -1;
    }
    // Names compare squashed, so "mid2.freq" becomes "mid2freq", a prefix of "mid2frequency". An
    // exact squashed match returns at once, before any prefix hits are weighed.
    std::string k = squash(t);
    std::vector<int> hits;
    for (int i = 0; i < NUM_PARAMS; ++i) {
        std::string n = squash(PD[i].name);
        if (n == k) return i;
        // An input that squashes to nothing, such as "--", collects no prefix hits and so ends as
        // an unknown name.
        if (!k.empty() && startsWith(n, k)) hits.push_back(i);
    }
    if (hits.size() == 1) return hits[0];
    if (hits.empty()) {
        err =
            fmt("unknown parameter \"%s\" (see --list for the names and ids)", excerpt(t).c_str());
    } else {
        std::string names;
        for (int h : hits)
            names += std::string(names.empty() ? "" : ", ") + "\"" + PD[h].name + "\"";
        err = fmt("parameter \"%s\" could be any of %s; type more of the name", excerpt(t).c_str(),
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
    const std::string t = trim(text);
    if (t.empty()) {
        err = fmt("%s: no value given", d.name);
        return false;
    }
    const TextValue r = readValueText(id, t.c_str(), values[pid::Range]);
    // knob only chooses the out-of-reach message: a "knob N" text is measured against the plain
    // travel d.min to d.max.
    const bool knob = startsWith(squash(t), "knob");
    const std::string shown = excerpt(t); // what the messages repeat of the value
    switch (r.how) {
    case TextRead::Value:
        out = r.value;
        return true;
    case TextRead::Ambiguous: {
        std::string names;
        // Bit i of candidates stands for valueNames[i].
        for (int i = 0; i < d.nNames; ++i)
            if (r.candidates & (1u << i))
                names += std::string(names.empty() ? "" : ", ") + "\"" + d.valueNames[i] + "\"";
        err = fmt("%s: \"%s\" could be any of %s; type more of the name", d.name, shown.c_str(),
                  names.c_str());
        return false;
    }
    case TextRead::OutOfReach:
        if (knob)
            err = fmt("%s: %s is outside its travel %g to %g", d.name, shown.c_str(), d.min, d.max);
        else if (isSwitchParam(id))
            err = fmt("%s: \"%s\" is not one of its positions; use %s", d.name, shown.c_str(),
                      positionsHint(id).c_str());
        else
            err = fmt("%s: %s is out of range; %s", d.name, shown.c_str(),
                      reachHint(id, values).c_str());
        return false;
    default:
        if (isSwitchParam(id))
            err = fmt("%s: \"%s\" is not one of its positions; use %s", d.name, shown.c_str(),
                      positionsHint(id).c_str());
        else
            err = fmt("%s: \"%s\" is not understood; use %s", d.name, shown.c_str(), unitsHint(id));
        return false;
    }
}

} // namespace oeqtool
