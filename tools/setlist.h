// The --set NAME=VALUE list the command-line tools share.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace oeqtool {

// --set NAME=VALUE arguments in the order given.
using SettingList = std::vector<std::pair<std::string, std::string>>;

// Splits one --set argument "NAME=VALUE" at its first '=' and appends it to sets.
// False with a message when there is no name or no '='.
bool addSetting(const std::string& arg, SettingList& sets, std::string& err);

} // namespace oeqtool
