/*
 * Reads a saved state from disk and applies the --set list to an Equaliser. readStateFile checks
 * the open file's type and size before any byte reaches the plugin. applySettings resolves every
 * name first, then every value against a copy of the current values, and hands the plugin one
 * change list only when all of them are good.
 */
#include "tools/settings.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "params/ptable.h"
#include "params/statetext.h"
#include "tools/units.h"

namespace oeqtool {

namespace {

// Reads the state file open at fd into data (see loadStateFile).
bool readStateFile(int fd, const std::string& path, std::string& data, std::string& err) {
    struct stat st;
    // fstat on the open descriptor checks the very file that is read, not what the path names
    // later.
    if (fstat(fd, &st) != 0) {
        err = "cannot read state file '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        err = "cannot read state file '" + path + "': it is " +
              (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file") +
              "; a state is read from a file";
        return false;
    }
    // One byte more than a state may hold tells a longer file (whatever its size claims:
    // files under /proc say 0) without reading it all.
    data.assign(STATE_MAX_BYTES + 1, '\0');
    size_t got = 0;
    // read may return fewer bytes than asked. The loop goes on until the buffer fills or a read
    // returns 0, and it retries a call cut short by a signal.
    while (got < data.size()) {
        const ssize_t n = read(fd, &data[got], data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            err = "cannot read state file '" + path + "': " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += size_t(n);
    }
    // got exceeds the cap only when the spare byte was filled, so a file of exactly
    // STATE_MAX_BYTES bytes passes.
    if (got > STATE_MAX_BYTES) {
        err = "state file '" + path + "' is larger than " + std::to_string(STATE_MAX_BYTES) +
              " bytes, more than any saved state; is it a state file?";
        return false;
    }
    data.resize(got);
    return true;
}

} // namespace

bool loadStateFile(Equaliser& eq, const std::string& path, std::string& data, std::string& err) {
    // Without blocking: a named pipe with no writer would hold the open.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        err = "cannot open state file '" + path + "': " + std::strerror(errno);
        return false;
    }
    const bool read = readStateFile(fd, path, data, err);
    // The descriptor is closed on both outcomes, and loadState runs only when the read succeeded.
    close(fd);
    return read && eq.loadState(data, err);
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
    // Pass 0 takes the switches and pass 1 the rest. Storing x in v lets a later gain read the
    // range just set, and a repeated name appends each of its values in order.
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
