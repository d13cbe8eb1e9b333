// "clap.params": information, values and text of the seventeen parameters.
#include "params/paramext.h"

#include <cstdio>
#include <cstring>

#include "clapx/clapx.h"
#include "params/ptable.h"
#include "params/instance.h"
#include "params/traffic.h"
#include "params/valuetext.h"

uint32_t par_count(const clap_plugin*) noexcept {
    return NUM_PARAMS;
}

bool par_info(const clap_plugin*, uint32_t index, clap_param_info* out) noexcept {
    if (index >= uint32_t(NUM_PARAMS) || !out) return false;
    const ParamDef& d = PD[index];
    std::memset(out, 0, sizeof *out);
    out->id = index;
    out->flags = CLAP_PARAM_IS_AUTOMATABLE;
    if (d.valueNames) out->flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
    // The host's bypass: its own bypass button drives it, so the signal keeps its latency.
    if (index == uint32_t(pid::Bypass))
        out->flags = CLAP_PARAM_IS_AUTOMATABLE | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_BYPASS;
    out->cookie = nullptr;
    std::snprintf(out->name, sizeof out->name, "%s", d.name);
    std::snprintf(out->module, sizeof out->module, "%s", "Orvel EQ");
    out->min_value = d.min;
    out->max_value = d.max;
    out->default_value = d.def;
    return true;
}

bool par_value(const clap_plugin* p, clap_id id, double* out) noexcept {
    if (id >= uint32_t(NUM_PARAMS) || !out) return false;
    *out = fromClap(p)->param[id].load();
    return true;
}

bool par_v2t(const clap_plugin* p, clap_id id, double value, char* out,
             uint32_t capacity) noexcept {
    if (id >= uint32_t(NUM_PARAMS) || !out) return false;
    valueText(int(id), value, fromClap(p)->param[pid::Range].load(), out, capacity);
    return true;
}

// The inverse of the value text, in the unit the parameter shows. A value beyond the
// knob's reach becomes the nearest end (a host's text field has no room for an error);
// a text without any number gives 0. A number in a unit the parameter does not show,
// "nan", or a switch text that names none of its positions is refused.
bool par_t2v(const clap_plugin* p, clap_id id, const char* text, double* out) noexcept {
    if (id >= uint32_t(NUM_PARAMS) || !out || !text) return false;
    TextValue r = readValueText(int(id), text, fromClap(p)->param[pid::Range].load());
    switch (r.how) {
    case TextRead::Value:
    case TextRead::OutOfReach:
        *out = r.value;
        return true;
    case TextRead::NoNumber:
    case TextRead::Ambiguous:
        *out = 0;
        return true;
    default:
        return false;
    }
}

const clap_plugin_params EXT_PARAMS = {par_count, par_info, par_value, par_v2t, par_t2v, par_flush};
