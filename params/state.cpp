#include "params/state.h"

#include <clap/ext/params.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "params/statetext.h"
#include "params/ptable.h"
#include "params/instance.h"
#include "params/rescan.h"

namespace {
// The widths the editor's adjust_size allows, px, and its aspect (width to height).
constexpr double EDITOR_MIN_W = 700, EDITOR_MAX_W = 2600;
constexpr double EDITOR_ASPECT = 2000.0 / 990.0;

// The width the editor was left at in the saved session, for its next opening: adjusted
// as a host's proposal would be. An open editor keeps its window (and the size the host
// gave it), and a state without the line leaves the width as it is: it is no parameter.
void loadEditorWidth(Plugin* pl, const std::string& text) {
    double w = 0;
    if (pl->gui || !parseEditorWidth(text.data(), text.size(), &w)) return;
    pl->guiW = std::round(std::fmin(EDITOR_MAX_W, std::fmax(EDITOR_MIN_W, w)));
    pl->guiWidthChosen = true;
    if (pl->guiH != 0) pl->guiH = pl->guiW / EDITOR_ASPECT; // as the next opening sets it
}
} // namespace

bool st_save(const clap_plugin* p, const clap_ostream* stream) noexcept {
    try {
        Plugin* pl = fromClap(p);
        double values[NUM_PARAMS];
        for (int id = 0; id < NUM_PARAMS; ++id) values[id] = pl->param[id].load();
        // A host may have made the window any size; the state keeps one in range.
        const double width = std::fmin(EDITOR_MAX_W, std::fmax(EDITOR_MIN_W, pl->guiW));
        const std::string text = stateText(values) + editorWidthLine(width);
        size_t done = 0;
        while (done < text.size()) {
            int64_t n = stream->write(stream, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += size_t(n) < text.size() - done ? size_t(n) : text.size() - done;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool st_load(const clap_plugin* p, const clap_istream* stream) noexcept {
    try {
        Plugin* pl = fromClap(p);
        std::string text;
        char piece[256];
        for (;;) {
            int64_t n = stream->read(stream, piece, sizeof piece);
            // 0 ends the stream. A read error (or a stream that claims more than it was
            // asked for) refuses the whole load before any value is touched: taking the
            // part read as the state would answer success for a state cut short, and
            // the host's next save would make the loss permanent.
            if (n == 0) break;
            if (n < 0 || uint64_t(n) > sizeof piece) return false;
            text.append(piece, size_t(n));
            if (text.size() > STATE_MAX_BYTES) return false;
        }
        double values[NUM_PARAMS];
        parseState(text.data(), text.size(), values);
        bool changed = false;
        const int rangeBefore = rangePosition(pl->param[pid::Range].load());
        for (int id = 0; id < NUM_PARAMS; ++id) {
            // Bit patterns, so that a load from +0 to -0 counts as a change as well.
            double old = pl->param[id].load();
            changed |= std::memcmp(&old, &values[id], sizeof old) != 0;
            pl->param[id].store(values[id]);
        }
        loadEditorWidth(pl, text);
        pl->dirty.store(true);
        // The host's parameter lists and automation lanes show the old values (and
        // gain texts of the old range) until told: after this call has returned, from
        // the main-thread callback asked for here. A load into a fresh instance is told
        // as well; a host compares what it then reads with what it holds.
        rescanAfterLoad(pl, changed, rangeBefore);
        return true;
    } catch (...) {
        return false;
    }
}

const clap_plugin_state EXT_STATE = {st_save, st_load};
