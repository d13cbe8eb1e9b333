// "clap.state": the sixteen parameter values as text lines "id=value\n".
#pragma once

#include <clap/ext/state.h>

struct Plugin;

bool st_save(const clap_plugin* p, const clap_ostream* stream);
bool st_load(const clap_plugin* p, const clap_istream* stream);
