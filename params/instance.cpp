#include "params/instance.h"

#include "params/setting.h"

Plugin::Plugin() {
    for (int i = 0; i < NUM_PARAMS; ++i) param[i].store(PD[i].def);
}

oeq::Setting Plugin::target() const {
    double v[NUM_PARAMS];
    for (int i = 0; i < NUM_PARAMS; ++i) v[i] = param[i].load();
    oeq::Setting s = controlSetting(v);
    // The host's bypass takes the equaliser out as "EQ on" does, through the same
    // crossfade; the faceplate keeps showing "EQ on" alone.
    if (hostBypassed(v[pid::Bypass])) s.on = false;
    return s;
}

const clap_host_params* hostParams(const Plugin* pl) {
    if (!pl->host || !pl->host->get_extension) return nullptr;
    return static_cast<const clap_host_params*>(pl->host->get_extension(pl->host, CLAP_EXT_PARAMS));
}
