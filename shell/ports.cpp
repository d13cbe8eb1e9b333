// One main input and one main output port, each mono or stereo, switchable by the host.
#include "shell/ports.h"

#include <cstdio>
#include <cstring>

#include "params/instance.h"

uint32_t ap_count(const clap_plugin*, bool) noexcept {
    return 1;
}

bool ap_get(const clap_plugin* p, uint32_t index, bool isInput,
            clap_audio_port_info* out) noexcept {
    if (index != 0 || !out) return false;
    Plugin* pl = fromClap(p);
    uint32_t n = isInput ? pl->inChannels.load() : pl->outChannels.load();
    std::memset(out, 0, sizeof *out);
    out->id = 0;
    std::snprintf(out->name, sizeof out->name, "%s", isInput ? "Input" : "Output");
    // 64-bit buffers are taken too (the filters run in double precision); with both
    // widths present the 32-bit ones are used.
    out->flags = CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS;
    out->channel_count = n;
    out->port_type = n == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO;
    out->in_place_pair = CLAP_INVALID_ID;
    return true;
}

namespace {
// Port 0, one or two channels, and a port type that is absent or names that count.
bool acceptable(const clap_audio_port_configuration_request& r) {
    if (r.port_index != 0) return false;
    if (r.channel_count != 1 && r.channel_count != 2) return false;
    if (!r.port_type) return true;
    return std::strcmp(r.port_type, r.channel_count == 1 ? CLAP_PORT_MONO : CLAP_PORT_STEREO) == 0;
}
} // namespace

bool cap_can(const clap_plugin*, const clap_audio_port_configuration_request* requests,
             uint32_t count) noexcept {
    if (count > 0 && !requests) return false;
    for (uint32_t i = 0; i < count; ++i)
        if (!acceptable(requests[i])) return false;
    return true;
}

bool cap_apply(const clap_plugin* p, const clap_audio_port_configuration_request* requests,
               uint32_t count) noexcept {
    if (!cap_can(p, requests, count)) return false;
    Plugin* pl = fromClap(p);
    for (uint32_t i = 0; i < count; ++i) {
        auto& target = requests[i].is_input ? pl->inChannels : pl->outChannels;
        target.exchange(requests[i].channel_count);
    }
    return true;
}

const clap_plugin_audio_ports EXT_PORTS = {ap_count, ap_get};
const clap_plugin_configurable_audio_ports EXT_CAP = {cap_can, cap_apply};
