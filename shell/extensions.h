// The extension tables the instance offers, and the shell's own callbacks in them.
#pragma once

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>

#include "clapx/clapx.h"

extern const clap_plugin_latency EXT_LATENCY;
extern const clap_plugin_audio_ports EXT_PORTS;
extern const clap_plugin_configurable_audio_ports EXT_CAP;
extern const clap_plugin_params EXT_PARAMS;
extern const clap_plugin_state EXT_STATE;

// Latency in host samples: 63 while the channels run at twice the host rate, else 0.
uint32_t g_latency(const clap_plugin* p);

uint32_t ap_count(const clap_plugin* p, bool isInput);
bool ap_get(const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* out);
bool cap_can(const clap_plugin* p, const clap_audio_port_configuration_request* requests,
             uint32_t count);
bool cap_apply(const clap_plugin* p, const clap_audio_port_configuration_request* requests,
               uint32_t count);
