#include "params/state.h"

#include <clap/ext/params.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "params/statetext.h"
#include "params/ptable.h"
#include "params/instance.h"

namespace {
// Asks the host to reread every parameter value, when it offers "clap.params".
void rescanValues(Plugin* pl) {
    auto hp = hostParams(pl);
    if (hp && hp->rescan) hp->rescan(pl->host, CLAP_PARAM_RESCAN_VALUES);
}
} // namespace

bool st_save(const clap_plugin* p, const clap_ostream* stream) noexcept {
    try {
        Plugin* pl = fromClap(p);
        double values[NUM_PARAMS];
        for (int id = 0; id < NUM_PARAMS; ++id) values[id] = pl->param[id].load();
        const std::string text = stateText(values);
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
        for (int id = 0; id < NUM_PARAMS; ++id) {
            // Bit patterns, so that a load from +0 to -0 counts as a change as well.
            double old = pl->param[id].load();
            changed |= std::memcmp(&old, &values[id], sizeof old) != 0;
            pl->param[id].store(values[id]);
        }
        pl->dirty.store(true);
        // The host's parameter lists and automation lanes show the old values until
        // told; rescan must come from the main thread, where a state load runs.
        if (changed) rescanValues(pl);
        return true;
    } catch (...) {
        return false;
    }
}

const clap_plugin_state EXT_STATE = {st_save, st_load};
