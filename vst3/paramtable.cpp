/*
 * Builds the parameter table from the CLAP params extension and converts values between plain and
 * normalised. load fills rows_ in the plugin's order while keeping byId_, the row indices sorted
 * by id, so indexOf can binary-search during loading as well as afterwards. toPlain and
 * toNormalized work only from a ParamRange and keep no state.
 */
#include "vst3/paramtable.h"

#include "clapx/clapx.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace oeqvst {

void ParamTable::load(const clap_plugin* plugin, const clap_plugin_params* params) {
    rows_.clear();
    byId_.clear();
    if (!plugin || !params || !params->count || !params->get_info) return;
    const uint32_t n = params->count(plugin);
    for (uint32_t i = 0; i < n; ++i) {
        clap_param_info info;
        std::memset(&info, 0, sizeof info);
        if (!params->get_info(plugin, i, &info)) continue;
        // The first row with a given id wins; later rows with that id are dropped.
        if (indexOf(info.id) >= 0) continue; // a duplicate id could not be addressed
        ParamRange r{};
        r.id = info.id;
        r.min = info.min_value;
        // A max that is not finite or not above min collapses the range to min, a span of zero,
        // which toNormalized answers with 0.
        r.max = std::isfinite(info.max_value) && info.max_value > info.min_value ? info.max_value
                                                                                 : info.min_value;
        r.def = std::min(std::max(info.default_value, r.min), r.max);
        r.flags = info.flags;
        r.cookie = info.cookie;
        const double span = r.max - r.min;
        // A stepped 0..3 range gives span 3 and steps 3; a stepped span under 1, such as 0..0.5,
        // stays continuous. The upper bound keeps the rounded span within int32.
        r.steps = (info.flags & CLAP_PARAM_IS_STEPPED) && span >= 1 && span < 2147483647.0
                      ? int32_t(std::lround(span))
                      : 0;
        std::memcpy(r.name, info.name, sizeof r.name);
        // The terminator is forced even when the plugin's name fills the whole buffer.
        r.name[sizeof r.name - 1] = 0;
        rows_.push_back(r);
        // Keep byId_ sorted as rows arrive, so indexOf works for the duplicate check.
        uint32_t idx = uint32_t(rows_.size() - 1);
        auto pos = std::lower_bound(byId_.begin(), byId_.end(), r.id,
                                    [this](uint32_t a, clap_id id) { return rows_[a].id < id; });
        byId_.insert(pos, idx);
    }
}

const ParamRange* ParamTable::at(int32_t index) const {
    return index >= 0 && index < int32_t(rows_.size()) ? &rows_[size_t(index)] : nullptr;
}

int32_t ParamTable::indexOf(clap_id id) const {
    size_t lo = 0, hi = byId_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        clap_id m = rows_[byId_[mid]].id;
        if (m == id) return int32_t(byId_[mid]);
        if (m < id)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

double ParamTable::toPlain(const ParamRange& r, double normalized) {
    double v = normalized >= 0 ? std::min(normalized, 1.0) : 0.0; // NaN fails >= 0
    // With steps 3 and v 0.5 this gives min + round(1.5) = min + 2; the min with max guards
    // against rounding past the range.
    if (r.steps > 0) return std::min(r.min + std::round(v * r.steps), r.max);
    return std::min(r.min + v * (r.max - r.min), r.max);
}

double ParamTable::toNormalized(const ParamRange& r, double plain) {
    const double span = r.max - r.min;
    // A zero span and any NaN in the bounds both fail this test, so neither is ever divided by.
    if (!(span > 0)) return 0;
    double v = (plain - r.min) / span;
    return v >= 0 ? std::min(v, 1.0) : 0.0;
}

} // namespace oeqvst
