// The host's view of the seventeen parameters ("clap.params"): information, values and
// text. Its flush is in params/traffic.h.
#pragma once

#include <clap/events.h>
#include <clap/ext/params.h>

struct Plugin;

// [main-thread] All read the values without locks and write nothing in the instance.
uint32_t par_count(const clap_plugin* p) noexcept;
bool par_info(const clap_plugin* p, uint32_t index, clap_param_info* out) noexcept;
bool par_value(const clap_plugin* p, clap_id id, double* out) noexcept;
bool par_v2t(const clap_plugin* p, clap_id id, double value, char* out, uint32_t capacity) noexcept;
bool par_t2v(const clap_plugin* p, clap_id id, const char* text, double* out) noexcept;

extern const clap_plugin_params EXT_PARAMS;
