// The renderer's command line: what the user asked for, before anything is opened.
#pragma once

#include "tools/audiofile.h"
#include "tools/setlist.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace oeqtool {

struct Options {
    std::string input;    // empty: render the built-in demo signal
    std::string output;   // empty: derived from the input name, or the demo's file
    std::string plugin;   // --plugin; empty: search the usual places
    std::string stateIn;  // --state: a saved state to load before the settings
    std::string stateOut; // --save-state: where to write the state the render ended with
    SettingList sets;     // --set NAME=VALUE, in order
    uint32_t block = 512; // frames per process call
    SampleFormat format = SampleFormat::Float32;
    bool keepLatency = false;
    bool list = false;
    bool curve = false;
    bool quiet = false;
    bool force = false; // replace output files even when they are read-only
    bool help = false;
};

constexpr uint32_t MAX_BLOCK = 65536;
constexpr const char* DEMO_OUTPUT = "orvel-eq-demo.wav";

// Fills o from the arguments (argv[0] is the program); false with a message in err.
bool parseArgs(int argc, const char* const* argv, Options& o, std::string& err);

// The output file name for an input file: "song.flac" -> "song-eq.flac".
std::string defaultOutput(const std::string& input);

// The --help text.
std::string helpText(const std::string& program);

} // namespace oeqtool
