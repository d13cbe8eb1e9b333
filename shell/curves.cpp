// The editor's graph data: the response of the instance's current values (not the
// audio thread's gliding state), so the graph follows an edit at once.
#include "dsp/curves.h"
#include "params/hooks.h"
#include "shell/oeqplugin.h"

void curves(const Plugin* pl, std::vector<double>& cur, std::vector<double>& flat) {
    oeq::curves(pl->target(), cur, flat);
}
