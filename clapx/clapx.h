// The few CLAP 1.2 declarations the plugin uses beyond CLAP 1.1: the
// configurable-audio-ports extension (final and draft ids) and the enum flag of
// parameter information. Each is declared here only when the CLAP headers in use
// lack it, so official 1.2 headers take precedence.
#pragma once

#include <clap/ext/params.h>
#include <clap/plugin.h>
#include <clap/version.h>

#if defined(__has_include)
#if __has_include(<clap/ext/configurable-audio-ports.h>)
#include <clap/ext/configurable-audio-ports.h>
#define OEQ_HAVE_CLAP_CAP 1
#endif
#endif

// The two ids the configurable-audio-ports extension is known by: the final one and
// the draft one that hosts written against earlier 1.x headers still ask for.
static const char OEQ_EXT_CAP[] = "clap.configurable-audio-ports/1";
static const char OEQ_EXT_CAP_DRAFT[] = "clap.configurable-audio-ports.draft1";

// The version macros of CLAP 1.1 are casts, which the preprocessor cannot compare;
// the configurable-audio-ports header tells 1.2 headers apart instead.
#ifndef OEQ_HAVE_CLAP_CAP
// Parameter information flag of CLAP 1.2: the values of a stepped parameter are
// names from a list (a switch), so a host may show a menu.
static const uint32_t CLAP_PARAM_IS_ENUM = 1 << 16;

#include <clap/ext/audio-ports.h>

extern "C" {

static const char CLAP_EXT_CONFIGURABLE_AUDIO_PORTS[] = "clap.configurable-audio-ports/1";
static const char CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT[] =
    "clap.configurable-audio-ports.draft1";

// One port's requested shape.
typedef struct clap_audio_port_configuration_request {
    // true for an input port, false for an output port
    bool is_input;
    // index of the port, as in clap_plugin_audio_ports.get
    uint32_t port_index;
    uint32_t channel_count;
    // a port type such as "mono" or "stereo", or null when not given
    const char* port_type;
    // details for the port type (for example a surround channel map), or null
    const void* port_details;
} clap_audio_port_configuration_request_t;

typedef struct clap_plugin_configurable_audio_ports {
    // true when every request could be applied; changes nothing. [main-thread]
    bool(CLAP_ABI* can_apply_configuration)(
        const clap_plugin_t* plugin, const struct clap_audio_port_configuration_request* requests,
        uint32_t request_count);
    // applies every request, or none of them and answers false; only while the
    // plugin is inactive. [main-thread && !active]
    bool(CLAP_ABI* apply_configuration)(
        const clap_plugin_t* plugin, const struct clap_audio_port_configuration_request* requests,
        uint32_t request_count);
} clap_plugin_configurable_audio_ports_t;
}
#endif

// The host's log ("clap.log"), which the CLAP headers in use may lack.
#if defined(__has_include)
#if __has_include(<clap/ext/log.h>)
#include <clap/ext/log.h>
#define OEQ_HAVE_CLAP_LOG 1
#endif
#endif
#ifndef OEQ_HAVE_CLAP_LOG
#include <clap/host.h>

extern "C" {

static const char CLAP_EXT_LOG[] = "clap.log";

enum {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};
typedef int32_t clap_log_severity;

typedef struct clap_host_log {
    void(CLAP_ABI* log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
} clap_host_log_t;
}
#endif
