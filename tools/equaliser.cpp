/*
 * Finds the plugin's .clap file and wraps one loaded instance of it for the command-line tools.
 * findPlugin uses the path it is given, or else the first existing file from pluginCandidates.
 * Equaliser::open loads that library, creates a plugin through the host library, and keeps it only
 * if its parameter list matches the PD table by count, id and name. Every other Equaliser member
 * works through the inst_ that open created, so open must succeed before any of them is called.
 * Values, texts and settings go through the params extension; state, port layout and latency each
 * use their own.
 */
#include "tools/equaliser.h"

#include "clapx/clapx.h"
#include "params/ptable.h"

#include <clap/ext/latency.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace oeqtool {
namespace {

// True only for an existing regular file. stat fails on a missing path, and directories or devices
// fail S_ISREG. An empty string is rejected before stat is tried.
bool isFile(const std::string& p) {
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The installed names of the plugin file.
const char* const FILE_NAMES[] = {"OrvelEQ.clap", "Orvel EQ.clap"};

} // namespace

// The push order is the search order that findPlugin uses. The built path comes first when it is
// defined at compile time, then each CLAP_PATH folder, $HOME/.clap and /usr/lib/clap, with each
// folder tried under both file names.
std::vector<std::string> pluginCandidates() {
    std::vector<std::string> c;
#ifdef OEQ_BUILT_CLAP
    c.push_back(OEQ_BUILT_CLAP);
#endif
    std::vector<std::string> dirs;
    if (const char* cp = std::getenv("CLAP_PATH")) {
        std::string s = cp;
        size_t a = 0;
        // Splits on ':' and skips empty pieces; testing a <= size lets the last piece through.
        // Example: "/a::/b" gives "/a" (b 2), then nothing at a 3 (b 3), then "/b" (b 6); a
        // becomes 7 and the loop ends.
        while (a <= s.size()) {
            size_t b = s.find(':', a);
            if (b == std::string::npos) b = s.size();
            if (b > a) dirs.push_back(s.substr(a, b - a));
            a = b + 1;
        }
    }
    // An unset HOME simply leaves out the ~/.clap folder.
    if (const char* home = std::getenv("HOME")) dirs.push_back(std::string(home) + "/.clap");
    dirs.push_back("/usr/lib/clap");
    for (const std::string& d : dirs)
        for (const char* n : FILE_NAMES) c.push_back(d + "/" + n);
    return c;
}

// A path that is given is never swapped for a candidate: if it is not a regular file the call
// fails with its name, even when an installed copy exists. path is written only on success.
bool findPlugin(const std::string& given, std::string& path, std::string& err) {
    if (!given.empty()) {
        if (!isFile(given)) {
            err = "plugin not found: " + given;
            return false;
        }
        path = given;
        return true;
    }
    // The first regular file wins, so the built path is preferred over any installed copy.
    for (const std::string& c : pluginCandidates())
        if (isFile(c)) {
            path = c;
            return true;
        }
    err = "cannot find OrvelEQ.clap (looked next to this program, in $CLAP_PATH, ~/.clap and "
          "/usr/lib/clap); build it, install it or name it with --plugin PATH";
    return false;
}

bool Equaliser::open(const std::string& path, std::string& err) {
    path_ = path;
    lib_ = oeqhost::Library::open(path, &err);
    if (!lib_) return false;
    if (lib_->count() < 1) {
        err = path + " offers no plugin";
        return false;
    }
    oeqhost::HostOptions ho;
    ho.name = "oeq-render";
    // On failure err keeps the host library's message, with the path put in front.
    inst_ = oeqhost::Instance::create(*lib_, nullptr, ho, &err);
    if (!inst_) {
        err = "cannot create the plugin from " + path + ": " + err;
        return false;
    }
    // The plugin must report exactly NUM_PARAMS parameters, and index i must carry id i and
    // PD[i]'s name. The loop stops at the first mismatch, and a missing params extension also
    // fails the check.
    auto params = inst_->ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    bool ours = params && params->count(inst_->plugin()) == NUM_PARAMS;
    for (uint32_t i = 0; ours && i < NUM_PARAMS; ++i) {
        clap_param_info info;
        ours = params->get_info(inst_->plugin(), i, &info) && info.id == i &&
               std::strcmp(info.name, PD[i].name) == 0;
    }
    if (!ours) {
        err = path + " is not Orvel EQ (its parameters differ)";
        // Only the instance is dropped; lib_ stays loaded until the next open or the Equaliser's
        // destruction.
        inst_.reset();
        return false;
    }
    return true;
}

// out must hold NUM_PARAMS doubles. The call returns false at the first value the instance cannot
// give, and the earlier entries are already written by then.
bool Equaliser::values(double* out) const {
    for (int i = 0; i < NUM_PARAMS; ++i)
        if (!inst_->paramValue(clap_id(i), &out[i])) return false;
    return true;
}

std::string Equaliser::text(int id, double value) const {
    auto params = inst_->ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    char buf[256] = {0};
    // buf starts zeroed, and "?" stands in when there is no params extension or the plugin
    // declines the conversion.
    if (!params || !params->value_to_text(inst_->plugin(), clap_id(id), value, buf, sizeof buf))
        return "?";
    return buf;
}

// Every change goes into one flush, in the order given, and flush's own outcome is not checked, so
// true only means the extension exists. An empty list still flushes.
bool Equaliser::set(const std::vector<std::pair<int, double>>& changes, std::string& err) {
    auto params = inst_->ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    if (!params) {
        err = "the plugin has no parameters extension";
        return false;
    }
    oeqhost::InputEvents in;
    oeqhost::OutputEvents out;
    for (const auto& c : changes) in.pushParam(clap_id(c.first), c.second);
    params->flush(inst_->plugin(), in.list(), out.list());
    return true;
}

bool Equaliser::loadState(const std::string& data, std::string& err) {
    if (!inst_->loadState(data)) {
        err = "the plugin refused the state (over 64 KiB, or no state extension)";
        return false;
    }
    return true;
}

bool Equaliser::saveState(std::string& data, std::string& err) const {
    if (!inst_->saveState(&data)) {
        err = "the plugin could not save its state";
        return false;
    }
    return true;
}

// Tries the extension's final id, then its draft id. Both ports get the same count and type: 1
// gives "mono", and any other count gives "stereo". Nothing is applied unless the plugin accepts
// the whole request, and a refusal is silent.
void Equaliser::configurePorts(int channels) {
    auto cap = inst_->ext<clap_plugin_configurable_audio_ports>(OEQ_EXT_CAP);
    if (!cap) cap = inst_->ext<clap_plugin_configurable_audio_ports>(OEQ_EXT_CAP_DRAFT);
    if (!cap) return;
    const char* type = channels == 1 ? "mono" : "stereo";
    clap_audio_port_configuration_request req[2] = {{true, 0, uint32_t(channels), type, nullptr},
                                                    {false, 0, uint32_t(channels), type, nullptr}};
    if (cap->can_apply_configuration(inst_->plugin(), req, 2))
        cap->apply_configuration(inst_->plugin(), req, 2);
}

// Asked of the plugin on each call, so it reflects whatever the plugin reports at that moment.
uint32_t Equaliser::latency() const {
    auto lat = inst_->ext<clap_plugin_latency>(CLAP_EXT_LATENCY);
    return lat ? lat->get(inst_->plugin()) : 0;
}

} // namespace oeqtool
