// The host's view of the sixteen parameters ("clap.params") and the traffic of
// values between host, audio thread and editor.
#pragma once

#include <clap/events.h>
#include <clap/ext/params.h>

struct Plugin;

uint32_t par_count(const clap_plugin* p);
bool par_info(const clap_plugin* p, uint32_t index, clap_param_info* out);
bool par_value(const clap_plugin* p, clap_id id, double* out);
bool par_v2t(const clap_plugin* p, clap_id id, double value, char* out, uint32_t capacity);
bool par_t2v(const clap_plugin* p, clap_id id, const char* text, double* out);
void par_flush(const clap_plugin* p, const clap_input_events* in, const clap_output_events* out);

// Applies the host's parameter value events (core space, ids 0..15), clamped;
// every other event is skipped. A null list is ignored.
void apply_events(Plugin* pl, const clap_input_events* in);
// Drains the editor's queue into out as CLAP events; with a null list the queue is
// emptied and nothing is sent.
void emit_gui(Plugin* pl, const clap_output_events* out);
