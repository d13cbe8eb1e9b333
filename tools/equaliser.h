// One Orvel EQ instance loaded from the built .clap through the project's host
// library, with the few things the renderer asks of it: parameter values and texts,
// settings applied through the parameter flush, state in and out, the latency.
#pragma once

#include "host/host.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace oeqtool {

// Where the renderer looks for the plugin, first to last: the one built next to this
// program, $CLAP_PATH (colon-separated folders), ~/.clap, /usr/lib/clap.
std::vector<std::string> pluginCandidates();

// given when not empty (it must exist), else the first candidate that exists.
bool findPlugin(const std::string& given, std::string& path, std::string& err);

class Equaliser {
public:
    // Loads the .clap at path and creates an instance; checks that it is Orvel EQ
    // (sixteen parameters with the expected names).
    bool open(const std::string& path, std::string& err);

    oeqhost::Instance& instance() { return *inst_; }
    const std::string& path() const { return path_; }

    // The current plain values of all sixteen parameters.
    bool values(double* out) const;
    // The plugin's own text for a value of parameter id.
    std::string text(int id, double value) const;
    // Applies (id, plain value) pairs as parameter events through the flush entry
    // point, as a host does with an instance that is not processing.
    bool set(const std::vector<std::pair<int, double>>& changes, std::string& err);
    bool loadState(const std::string& data, std::string& err);
    bool saveState(std::string& data, std::string& err) const;
    // Tells the plugin the port layout a file needs (mono or stereo in and out), as a
    // host does through "clap.configurable-audio-ports" before activation. Plugins
    // without the extension are left alone: the buffers passed carry the channel count.
    void configurePorts(int channels);
    // Samples of delay the plugin reports ("clap.latency"), 0 when it has no such extension.
    uint32_t latency() const;

private:
    // Declared first so it is destroyed last: the instance must go before its library.
    std::unique_ptr<oeqhost::Library> lib_;
    std::unique_ptr<oeqhost::Instance> inst_;
    std::string path_;
};

} // namespace oeqtool
