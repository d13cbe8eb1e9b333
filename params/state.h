// "clap.state": the parameter values as text lines "id=value\n", and the editor's width.
#pragma once

#include <clap/ext/state.h>

struct Plugin;

// [main-thread] Neither takes a lock; a load that changed a value asks the host to
// rescan the values, from the main-thread callback it requests (never from inside
// the load itself).
bool st_save(const clap_plugin* p, const clap_ostream* stream) noexcept;
bool st_load(const clap_plugin* p, const clap_istream* stream) noexcept;

extern const clap_plugin_state EXT_STATE;
