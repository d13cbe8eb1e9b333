// The plugin instance's CLAP lifecycle callbacks, its extension lookup and latency.
// The record itself is params/instance.h.
#pragma once

#include <clap/ext/latency.h>
#include <clap/plugin.h>

#include "params/instance.h"

// Builds a new instance for host; null when memory cannot be obtained.
Plugin* newPlugin(const clap_host* host); // [thread-safe], from the factory's create

// [main-thread]
bool pl_init(const clap_plugin* p) noexcept;
void pl_destroy(const clap_plugin* p) noexcept;
// Host sample rates an instance accepts, in Hz: every finite rate in between. Band
// frequencies a low rate cannot hold are designed below its Nyquist frequency
// (dsp/design.cpp); glides, ramps and the idle delay are set in seconds.
constexpr double MIN_RATE = 1000;
constexpr double MAX_RATE = 2000000;

// [main-thread & !active] false for a rate outside MIN_RATE..MAX_RATE (or not a number)
bool pl_activate(const clap_plugin* p, double sampleRate, uint32_t minFrames,
                 uint32_t maxFrames) noexcept;
// [main-thread & active]
void pl_deactivate(const clap_plugin* p) noexcept;
// [audio-thread & active]
bool pl_start(const clap_plugin* p) noexcept;
void pl_stop(const clap_plugin* p) noexcept;
void pl_reset(const clap_plugin* p) noexcept;
// [thread-safe] reads only constants
const void* pl_ext(const clap_plugin* p, const char* id) noexcept;
// [main-thread]
void pl_main(const clap_plugin* p) noexcept;

// [main-thread] Latency in host samples: 63 while the channels run at twice the host
// rate, else 0.
uint32_t g_latency(const clap_plugin* p) noexcept;
extern const clap_plugin_latency EXT_LATENCY;
