/*
 * Asks the curve code for the response of the setting the plain values make, and pairs each point
 * i with its frequency curveFreq(i).
 */
#include "tools/responsetable.h"

#include "dsp/curves.h"
#include "params/setting.h"

namespace oeqtool {

std::vector<CurvePoint> responseTable(const double* values) {
    std::vector<double> cur, flat;
    oeq::curves(controlSetting(values), cur, flat);
    std::vector<CurvePoint> t(cur.size());
    for (std::size_t i = 0; i < cur.size(); ++i) t[i] = {oeq::curveFreq(int(i)), cur[i]};
    return t;
}

} // namespace oeqtool
