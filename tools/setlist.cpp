/*
 * Checks one --set argument and appends its name and value to the list.
 */
#include "tools/setlist.h"

#include "tools/excerpt.h"

namespace oeqtool {

bool addSetting(const std::string& arg, SettingList& sets, std::string& err) {
    const size_t e = arg.find('=');
    if (e == std::string::npos || e == 0) {
        err = "--set needs NAME=VALUE, such as --set \"mid2.gain=+3 dB\" (got \"" + excerpt(arg) +
              "\")";
        return false;
    }
    // The split is at the first '=', so "a=b=c" gives name "a" and value "b=c"; an empty value
    // after '=' is kept.
    sets.emplace_back(arg.substr(0, e), arg.substr(e + 1));
    return true;
}

} // namespace oeqtool
