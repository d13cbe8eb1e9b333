// The plugin's parameters as the VST3 side sees them: the CLAP parameter information
// read once at initialisation, lookup by id, and the mapping between plain values and
// VST3's normalised 0..1 values.
//
// Normalised values run linearly over each parameter's range: plain = min + v (max -
// min). A stepped parameter has (max - min) steps and its plain value is the nearest
// step, so a switch of four positions (0..3) is 0, 1/3, 2/3 and 1.
#pragma once

#include <clap/ext/params.h>
#include <clap/plugin.h>

#include <cstdint>
#include <vector>

namespace oeqvst {

struct ParamRange {
    clap_id id;
    double min, max, def;
    uint32_t flags; // CLAP_PARAM_* of the parameter information
    int32_t steps;  // VST3 step count: 0 continuous, else the number of steps over the range
    void* cookie;
    char name[CLAP_NAME_SIZE];
};

class ParamTable {
public:
    // Reads every parameter's information (main thread). An absent extension gives no
    // parameters; an entry the plugin refuses is left out.
    void load(const clap_plugin* plugin, const clap_plugin_params* params);
    int32_t size() const { return int32_t(rows_.size()); }
    // The row at `index`, or null past the end.
    const ParamRange* at(int32_t index) const;
    // Index of the parameter with this id, or -1. No allocation (audio thread).
    int32_t indexOf(clap_id id) const;
    const ParamRange* find(clap_id id) const { return at(indexOf(id)); }

    // Normalised (clamped to 0..1; not a number counts as 0) to plain.
    static double toPlain(const ParamRange& r, double normalized);
    // Plain to normalised, clamped to 0..1 (not a number gives 0).
    static double toNormalized(const ParamRange& r, double plain);

private:
    std::vector<ParamRange> rows_; // in the plugin's order
    std::vector<uint32_t> byId_;   // row indices sorted by id, for binary search
};

} // namespace oeqvst
