/*
 * Prints the plugin's current settings to a stream: one row per parameter with its value, shown
 * text and range (either its named choices or min .. max), or the frequency response those values
 * give, as tab-separated Hz and dB pairs. Both read every value at once and return false only when
 * that read fails.
 */
#include "tools/report.h"

#include "params/ptable.h"
#include "tools/responsetable.h"

#include <string>

namespace oeqtool {

bool printList(const Equaliser& eq, FILE* out) {
    double v[NUM_PARAMS];
    if (!eq.values(v)) return false;
    std::fprintf(out, "%-3s %-22s %-10s %-28s %s\n", "id", "name", "value", "text", "travel");
    for (int i = 0; i < NUM_PARAMS; ++i) {
        const ParamDef& d = PD[i];
        std::string travel;
        // A parameter with named values lists each index with its name.
        if (d.valueNames) {
            for (int k = 0; k < d.nNames; ++k)
                travel += (k ? ", " : "") + std::to_string(k) + " " + d.valueNames[k];
        } else {
            char b[64];
            std::snprintf(b, sizeof b, "%g .. %g", d.min, d.max);
            travel = b;
        }
        std::fprintf(out, "%-3d %-22s %-10.6g %-28s %s\n", i, d.name, v[i],
                     eq.text(i, v[i]).c_str(), travel.c_str());
    }
    return true;
}

bool printCurve(const Equaliser& eq, FILE* out) {
    double v[NUM_PARAMS];
    if (!eq.values(v)) return false;
    std::fprintf(out, "# hz\tdb\n");
    for (const CurvePoint& p : responseTable(v)) std::fprintf(out, "%.2f\t%.3f\n", p.hz, p.db);
    return true;
}

} // namespace oeqtool
