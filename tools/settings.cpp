#include "tools/settings.h"

#include <fstream>
#include <sstream>

#include "params/ptable.h"
#include "tools/units.h"

namespace oeqtool {

bool loadStateFile(Equaliser& eq, const std::string& path, std::string& data, std::string& err) {
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        err = "cannot open state file '" + path + "'";
        return false;
    }
    std::ostringstream ss;
    ss << f.rdbuf();
    data = ss.str();
    return eq.loadState(data, err);
}

bool applySettings(Equaliser& eq, const SettingList& sets, std::string& err) {
    if (sets.empty()) return true;
    double v[NUM_PARAMS];
    if (!eq.values(v)) {
        err = "cannot read the plugin's parameter values";
        return false;
    }
    std::vector<int> ids;
    for (const auto& s : sets) {
        int id = findParam(s.first, err);
        if (id < 0) return false;
        ids.push_back(id);
    }
    std::vector<std::pair<int, double>> changes;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < sets.size(); ++i) {
            if (isSwitchParam(ids[i]) != (pass == 0)) continue;
            double x = 0;
            if (!parseValue(ids[i], sets[i].second, v, x, err)) return false;
            v[ids[i]] = x;
            changes.emplace_back(ids[i], x);
        }
    }
    return eq.set(changes, err);
}

} // namespace oeqtool
