/*
 * Turns the command line into Options without opening any file. Options are matched by exact name.
 * Values come either after "=" in a long option or from the following argument. Every argument not
 * starting with '-', a lone "-", and everything after "--" is collected as a file name. After the
 * loop, the first file becomes the input and the second the output, which must not also be given
 * with --output. defaultOutput derives an output name from the input, and helpText assembles the
 * usage text around the program name and DEMO_OUTPUT.
 */
#include "tools/cli.h"

#include <cstdlib>

#include "tools/excerpt.h"

namespace oeqtool {
namespace {

// "--name=value" or "--name value": the option's value, advancing i past it.
bool takeValue(int argc, const char* const* argv, int& i, const std::string& name,
               const std::string& inlineValue, bool hasInline, std::string& value,
               std::string& err) {
    // An inline value is used as is, even empty: "--output=" gives an empty output name.
    if (hasInline) {
        value = inlineValue;
        return true;
    }
    // The option is the last argument, as in "prog in.wav -o", so there is nothing to take.
    if (i + 1 >= argc) {
        err = "option " + excerpt(name) + " needs a value (see --help)";
        return false;
    }
    // The next argument is taken whatever it looks like, so "-o -q" makes "-q" the output.
    value = argv[++i];
    return true;
}

} // namespace

bool parseArgs(int argc, const char* const* argv, Options& o, std::string& err) {
    std::vector<std::string> files;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Arguments shorter than two characters, such as a lone "-", count as files, as does
        // anything once "--" has been seen.
        if (onlyFiles || a.size() < 2 || a[0] != '-') {
            files.push_back(a);
            continue;
        }
        // "--" itself is not kept; it only switches every later argument to a file name.
        if (a == "--") {
            onlyFiles = true;
            continue;
        }
        std::string name = a, inlineValue;
        bool hasInline = false;
        size_t eq = a.find('=');
        // Only long options split at the first "=": "--set=low.gain=3" gives the name "--set" and
        // the value "low.gain=3", while "-o=x" stays whole and is rejected as an unknown option.
        if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            inlineValue = a.substr(eq + 1);
            hasInline = true;
        }
        // Flags refuse an inline value such as "--quiet=1"; giving the same flag twice just sets
        // it again.
        auto flag = [&](bool& b) {
            if (hasInline) {
                err = "option " + excerpt(name) + " takes no value";
                return false;
            }
            b = true;
            return true;
        };
        std::string v;
        if (name == "-h" || name == "--help") {
            if (!flag(o.help)) return false;
        } else if (name == "--list") {
            if (!flag(o.list)) return false;
        } else if (name == "--curve") {
            if (!flag(o.curve)) return false;
        } else if (name == "--keep-latency") {
            if (!flag(o.keepLatency)) return false;
        } else if (name == "-q" || name == "--quiet") {
            if (!flag(o.quiet)) return false;
        } else if (name == "-f" || name == "--force") {
            if (!flag(o.force)) return false;
        } else if (name == "-o" || name == "--output") {
            if (!takeValue(argc, argv, i, name, inlineValue, hasInline, o.output, err))
                return false;
        } else if (name == "--plugin") {
            if (!takeValue(argc, argv, i, name, inlineValue, hasInline, o.plugin, err))
                return false;
        } else if (name == "--state") {
            if (!takeValue(argc, argv, i, name, inlineValue, hasInline, o.stateIn, err))
                return false;
        } else if (name == "--save-state") {
            if (!takeValue(argc, argv, i, name, inlineValue, hasInline, o.stateOut, err))
                return false;
        } else if (name == "-s" || name == "--set") {
            // Each setting goes to addSetting as soon as it is read, so o.sets keeps the
            // command-line order and a rejected setting ends the parse there.
            if (!takeValue(argc, argv, i, name, inlineValue, hasInline, v, err)) return false;
            if (!addSetting(v, o.sets, err)) return false;
        } else if (name == "-b" || name == "--block") {
            if (!takeValue(argc, argv, i, name, inlineValue, hasInline, v, err)) return false;
            char* end = nullptr;
            // strtol skips leading blanks and takes a sign, so " 64" and "+64" pass. "512k" fails
            // on the trailing text, and "0" and "70000" fail the range. A huge number saturates to
            // LONG_MAX and is rejected as above MAX_BLOCK.
            long n = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != 0 || n < 1 || n > long(MAX_BLOCK)) {
                err = "--block needs a whole number of frames from 1 to " +
                      std::to_string(MAX_BLOCK) + " (got \"" + excerpt(v) + "\")";
                return false;
            }
            o.block = uint32_t(n);
        } else if (name == "--bits") {
            if (!takeValue(argc, argv, i, name, inlineValue, hasInline, v, err)) return false;
            // On failure o.format keeps its previous value.
            if (!parseSampleFormat(v, o.format)) {
                err = "--bits takes 16, 24 or float (got \"" + excerpt(v) + "\")";
                return false;
            }
        } else {
            err = "unknown option " + excerpt(name) + " (see --help)";
            return false;
        }
    }
    // A third file fails before any file is assigned.
    if (files.size() > 2) {
        err = "too many files: give an input file and at most one output file (see --help)";
        return false;
    }
    // Without file arguments o.input stays empty.
    if (!files.empty()) o.input = files[0];
    if (files.size() == 2) {
        // The conflict is checked after the loop, so it is caught whether --output came before or
        // after the second file.
        if (!o.output.empty()) {
            err = "the output file is given twice (as an argument and with --output)";
            return false;
        }
        o.output = files[1];
    }
    return true;
}

// Examples: "song.flac" gives "song-eq.flac" and "song.tar.gz" gives "song.tar-eq.gz".
// "dir.v2/song" gives "dir.v2/song-eq.wav". ".hidden" or "dir/.hidden" also get "-eq.wav"
// appended, because a dot that starts the last name is not treated as an extension.
std::string defaultOutput(const std::string& input) {
    size_t slash = input.find_last_of('/');
    size_t dot = input.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return input + "-eq.wav";
    return input.substr(0, dot) + "-eq" + input.substr(dot);
}

// The text is built from raw-string pieces joined with program and DEMO_OUTPUT, so each example
// line begins with the name the program was called by.
std::string helpText(const std::string& program) {
    return "Usage: " + program + R"( [OPTIONS] [INPUT [OUTPUT]]

Runs Orvel EQ over an audio file, the way the plugin sounds in a host.

  INPUT     a mono or stereo WAV, FLAC or AIFF file, any common sample rate.
            Without INPUT a built-in 8-second demo (stereo, 48 kHz) is rendered
            to )" +
           DEMO_OUTPUT + R"(.
  OUTPUT    where to write the result (default: INPUT with "-eq" added before
            the extension, e.g. song.wav -> song-eq.wav). The file type follows
            OUTPUT's extension (.wav, .flac, .aif/.aiff), else that of INPUT.
            As with cp, an OUTPUT that is a symbolic link has the file it leads
            to replaced, and one with other hard links gets the new content in
            place; a folder, named pipe, device or socket is refused.

Settings (applied in this order: --state, then the switches, then the knobs):
  -s, --set NAME=VALUE   set one parameter; repeat for more. NAME is the name
                         shown by --list or any unambiguous start of it, with
                         case, spaces and punctuation ignored ("mid2.gain",
                         "Mid 2: Gain", "out"), or its id 0-17. VALUE is read
                         as the plugin's text entry reads it, in the unit the
                         parameter shows; a bare number means that unit:
                           gains        "+3 dB", "-4.5dB", -4.5 (at the current
                                        range)
                           output level "-6 dB" or -6
                           frequencies  "120 Hz", 120, "2.5 kHz", "2.5k"
                           Q            "Q 0.9", 0.9, or a width "1.5 oct",
                                        "1/3 oct"
                           switches     a position name or its start ("60 Hz"),
                                        a short form: low 40/60/100/160,
                                        high 20k (shelf)/12k/8k/4k, eq on/off,
                                        range 6/12/20, channels stereo/mid/
                                        side/left/right, or a position number
                           "knob N"     the plain knob position itself (gains
                                        -5..5, Q and frequency 0..10), as a
                                        host automates it and a state holds it
                         A decimal comma is read like a point. A value the knob
                         cannot reach, or a unit the parameter does not show,
                         is an error that says what it accepts.
      --state FILE       load a state saved by a host or by --save-state (a file
                         of at most 64 KiB)
      --save-state FILE  write the state the render ended with

Output:
      --bits 16|24|float sample format written (default float; FLAC, which has
                         no float samples, gets 24-bit)
      --keep-latency     keep the plugin's delay (63 samples below 80 kHz) in the
                         output instead of compensating it; the file then grows
                         by that many samples so nothing is cut
  -b, --block N          frames per process call, as a host's buffer size
                         (default 512)
  -f, --force            replace OUTPUT and the --save-state file even when
                         they are read-only (a replaced file keeps its
                         permissions; without --force a file you could not
                         write is left alone and the run fails)

Information (nothing is rendered unless an INPUT or OUTPUT is given too):
      --list             the parameters with ids, names, current values and texts
      --curve            the response of the setting: 160 points from 20 Hz to
                         20 kHz, frequency in Hz and level in dB

Other:
      --plugin PATH      the OrvelEQ.clap to use (default: the one built with this
                         program, then $CLAP_PATH, ~/.clap, /usr/lib/clap)
  -q, --quiet            print nothing but errors
  -h, --help             this text

Exit status: 0 when done, 1 when a file or the plugin fails, 2 for a mistake on
the command line (an unknown option or parameter, a value out of reach). A run
ended by SIGINT (Ctrl-C), SIGQUIT (Ctrl-\), SIGTERM, SIGHUP or SIGPIPE removes
the files it was writing, leaves existing ones as they were, and ends with the
status of that signal.

Examples:
  )" + program +
           R"(                                    render the demo
  )" + program +
           R"( song.wav -s "mid2.gain=+3 dB" -s "mid2.freq=2.5 kHz"
  )" + program +
           R"( --set range=20 --set "low.gain=-8 dB" --list
  )" + program +
           R"( --state preset.txt --curve
)";
}

} // namespace oeqtool
