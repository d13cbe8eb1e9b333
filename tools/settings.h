// Applying the user's --set NAME=VALUE list to a plugin instance.
#pragma once

#include "tools/equaliser.h"
#include "tools/setlist.h"

#include <string>
#include <utility>
#include <vector>

namespace oeqtool {

// Reads a saved state file into data and loads it into the plugin as a host would.
// False with a message, and nothing loaded, when the file is not a regular file (a
// folder, a pipe, a device), holds more than a state may (STATE_MAX_BYTES), cannot be
// read to its end, or the plugin refuses it.
bool loadStateFile(Equaliser& eq, const std::string& path, std::string& data, std::string& err);

// Resolves every name and value (see units.h) and applies them through the plugin's
// parameter flush. The switches go first, so that a gain typed in dB is read at the
// range the same command line selects, whatever the order of the --set options; a
// later setting of the same parameter wins. False with a message, and nothing applied,
// when any name or value is wrong.
bool applySettings(Equaliser& eq, const SettingList& sets, std::string& err);

} // namespace oeqtool
