// The audio ports: one main input and one main output, each mono or stereo, switchable
// by the host ("clap.audio-ports", "clap.configurable-audio-ports").
#pragma once

#include <clap/ext/audio-ports.h>

#include "clapx/clapx.h"

// [main-thread]
uint32_t ap_count(const clap_plugin* p, bool isInput) noexcept;
bool ap_get(const clap_plugin* p, uint32_t index, bool isInput, clap_audio_port_info* out) noexcept;
// [main-thread & !active]
bool cap_can(const clap_plugin* p, const clap_audio_port_configuration_request* requests,
             uint32_t count) noexcept;
bool cap_apply(const clap_plugin* p, const clap_audio_port_configuration_request* requests,
               uint32_t count) noexcept;

extern const clap_plugin_audio_ports EXT_PORTS;
extern const clap_plugin_configurable_audio_ports EXT_CAP;
