// oeq-editor-png: draws one frame of the Orvel EQ editor into a PNG, without an X
// server. The setting is the plugin's own: the built .clap is loaded through the host
// library, a saved state and --set values are applied to it exactly as oeq-render does,
// and the editor reads the resulting values through its hooks.
//
// Exit status: 0 done, 1 a file or plugin failure, 2 a usage error.

#include "editor/analyser.h"
#include "editor/gui.h"
#include "editor/panel.h"
#include "editor/prefs.h"
#include "editor/size.h"
#include "tools/analyser_feed.h"
#include "tools/responsetable.h"
#include "tools/equaliser.h"
#include "tools/settings.h"

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using namespace oeqtool;

namespace {

// Printed unchanged for -h. The ranges it states are enforced in parseArgs, through
// MIN_WIDTH/MAX_WIDTH and isItem.
const char* const HELP = R"(Usage: oeq-editor-png [options]

Draws the Orvel EQ editor as it looks for a setting and writes it as a PNG.

  -o, --output FILE      the PNG to write (default orvel-eq-editor.png)
  -w, --width PIXELS     window width, 700 to 2600 as in a host (default 1400); the
                         height follows as width * 990 / 2000, rounded
  -s, --set NAME=VALUE   set one parameter, as oeq-render --set does; repeat for more
      --state FILE       load a saved state first (the --set values apply after it)
      --hover ITEM       draw the pointer over an item, with its tip: a knob number
                         0..10, a button 40..44, 51 for the output knob or 60 for
                         the stereo panel (the Channels switch)
      --bands on|off     show or hide the band list (default on)
      --tips on|off      show or hide the tip of the hovered item (default on)
      --analyser FILE    turn the spectrum analyser on and show the spectra of an audio
                         file (WAV, FLAC or AIFF) played through the plugin with this
                         setting, as the live editor shows them at the file's end
      --plugin PATH      the OrvelEQ.clap to use (default: as oeq-render finds it)
  -h, --help             this text

Examples:
  oeq-editor-png -s "mid2.gain=+4 dB" -s mid2.freq=3k -s range=20 -o editor.png
  oeq-editor-png -s "low.gain=+6 dB" --analyser mix.wav -o analyser.png
)";

// Defaults match HELP. hover starts at NO_ITEM, which main also uses to leave the tip off.
struct Options {
    std::string output = "orvel-eq-editor.png";
    std::string plugin, state, analyser;
    oeqtool::SettingList sets;
    int width = 1400;
    int hover = oeqgui::NO_ITEM;
    bool bands = true;
    bool tips = true;
    bool help = false;
};

// Accepts knob ids 0..KNOBS-1, the BUTTONS ids from BUTTON_ITEM on, and the two single items. Any
// other number makes --hover a usage error.
bool isItem(int id) {
    return (id >= 0 && id < oeqgui::KNOBS) ||
           (id >= oeqgui::BUTTON_ITEM && id < oeqgui::BUTTON_ITEM + oeqgui::BUTTONS) ||
           id == oeqgui::OUTPUT_ITEM || id == oeqgui::CHANNELS_ITEM;
}

// Needs a base-10 integer with nothing after it. The empty check is required because strtol("")
// leaves end at the terminating '\0'. The ±100000 bound keeps the long-to-int cast in range before
// the caller's own range test.
bool toInt(const std::string& s, int& out) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || v < -100000 || v > 100000) return false;
    out = int(v);
    return true;
}

// Options take their value either as --name=value or as the next argument. Only words starting
// with "--" are split at '=', so "-w=900" is not split and ends as an unknown option. Repeated
// options overwrite, except -s, which accumulates.
bool parseArgs(int argc, char** argv, Options& o, std::string& err) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i], v;
        // Only help takes no value; any other word, even an unknown one, consumes a value first.
        const bool hasValue = a != "-h" && a != "--help";
        if (hasValue) {
            size_t eq = a.find('=');
            if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
                v = a.substr(eq + 1);
                a = a.substr(0, eq);
            } else if (i + 1 < argc) {
                v = argv[++i];
            } else {
                err = "option " + a + " needs a value";
                return false;
            }
        }
        if (a == "-h" || a == "--help")
            o.help = true;
        else if (a == "-o" || a == "--output")
            o.output = v;
        else if (a == "--plugin")
            o.plugin = v;
        else if (a == "--state")
            o.state = v;
        else if (a == "--analyser")
            o.analyser = v;
        else if (a == "-w" || a == "--width") {
            // toInt keeps the number within int range, then the editor's own width limits apply.
            if (!toInt(v, o.width) || o.width < oeqgui::MIN_WIDTH || o.width > oeqgui::MAX_WIDTH) {
                err = "--width needs a number of pixels from " + std::to_string(oeqgui::MIN_WIDTH) +
                      " to " + std::to_string(oeqgui::MAX_WIDTH) +
                      ", the widths a host can give the editor (got \"" + v + "\")";
                return false;
            }
        } else if (a == "--hover") {
            if (!toInt(v, o.hover) || !isItem(o.hover)) {
                err = "--hover needs an item: 0..10, 40..44, 51 or 60 (got \"" + v + "\")";
                return false;
            }
        } else if (a == "--bands" || a == "--tips") {
            if (v != "on" && v != "off") {
                err = a + " needs on or off (got \"" + v + "\")";
                return false;
            }
            (a == "--bands" ? o.bands : o.tips) = v == "on";
        } else if (a == "-s" || a == "--set") {
            // addSetting fills err itself on failure. The collected settings reach the plugin only
            // after it is loaded, in main.
            if (!addSetting(v, o.sets, err)) return false;
        } else {
            err = "unknown option " + a + " (see --help)";
            return false;
        }
    }
    return true;
}

// Writes to stderr with the tool's prefix and returns code, so callers can return fail(...) as the
// exit status.
int fail(int code, const std::string& msg) {
    std::fprintf(stderr, "oeq-editor-png: error: %s\n", msg.c_str());
    return code;
}

// The editor's curves for a set of plain values: the same response the plugin's
// fillCurves hook delivers, computed here because a plugin loaded through its ABI only
// shows its values.
void curvesOf(const double* values, std::vector<double>& now, std::vector<double>& flat) {
    // now gets one dB value per table point. flat is the same length and all zeros, so both curves
    // share their x positions.
    const std::vector<CurvePoint> t = responseTable(values);
    now.resize(t.size());
    for (size_t i = 0; i < t.size(); ++i) now[i] = t[i].db;
    flat.assign(t.size(), 0.0);
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string err;
    // Parsing finishes before help is checked, so a bad option next to -h still exits 2.
    if (!parseArgs(argc, argv, o, err)) return fail(2, err);
    if (o.help) {
        std::fputs(HELP, stdout);
        return 0;
    }

    std::string pluginPath;
    if (!findPlugin(o.plugin, pluginPath, err)) return fail(1, err);
    Equaliser eq;
    if (!eq.open(pluginPath, err)) return fail(1, err);
    // The state is loaded before the --set values, so a --set overrides what the file holds.
    if (!o.state.empty()) {
        std::string data;
        if (!loadStateFile(eq, o.state, data, err)) return fail(1, err);
    }
    // A setting the plugin's parameters reject exits with the usage status 2, not 1.
    if (!applySettings(eq, o.sets, err)) return fail(2, err);
    double values[NUM_PARAMS];
    // The editor draws from this snapshot: getParam and curvesOf read the array, not the live
    // instance.
    if (!eq.values(values)) return fail(1, "cannot read the parameters");

    // The user's preferences file plays no part: without a folder the flags live in
    // memory only, and --bands and --tips set them.
    unsetenv("XDG_CONFIG_HOME");
    // HOME is removed only after findPlugin has already searched ~/.clap with it.
    unsetenv("HOME");
    cvw::prefs()[cvw::PREF_BANDS] = o.bands;
    cvw::prefs()[cvw::PREF_TIPS] = o.tips;
    // The analyser is shown exactly when --analyser named a file.
    cvw::prefs()[cvw::PREF_ANALYSER] = !o.analyser.empty();

    oeqgui::Gui gui;
    gui.width = o.width;
    // The height depends on the width alone; by HELP's formula, 1400 gives 1400 * 990 / 2000 =
    // 693.
    gui.height = oeqgui::windowHeight(o.width);
    gui.hover = o.hover;
    gui.tipOn = o.hover != oeqgui::NO_ITEM; // as after the pointer moved over the item
    gui.panel = oeqgui::decodePanel();
    // values is captured by reference and lives in main, which outlives every use through gui.
    gui.getParam = [&](int id) { return values[id]; };
    // Edits are discarded: one frame is drawn and nothing goes back to the plugin.
    gui.setParam = [](int, double) {};
    gui.fillCurves = [&](std::vector<double>& now, std::vector<double>& flat) {
        curvesOf(values, now, flat);
    };
    if (!o.analyser.empty()) {
        // gui owns the analyser through this deleter. feedAnalyser fills it from the file through
        // eq at this width before the frame is drawn.
        gui.analyser = {new oeqgui::Analyser(), [](oeqgui::Analyser* a) { delete a; }};
        if (!feedAnalyser(eq, o.analyser, *gui.analyser, gui.width, err)) return fail(1, err);
    }

    // The surface matches the window size, and both wrappers release their cairo objects at scope
    // end; the context is released right after drawTo.
    const oeqgui::SurfacePtr s(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, gui.width, gui.height));
    gui.drawTo(oeqgui::CairoPtr(cairo_create(s.get())).get());
    // cairo reports a failed write as a status, which becomes exit status 1.
    const cairo_status_t st = cairo_surface_write_to_png(s.get(), o.output.c_str());
    if (st != CAIRO_STATUS_SUCCESS) return fail(1, "cannot write '" + o.output + "'");
    // The confirmation goes to stderr, so stdout only ever carries the help text.
    std::fprintf(stderr, "oeq-editor-png: wrote %s (%d x %d)\n", o.output.c_str(), gui.width,
                 gui.height);
    return 0;
}
