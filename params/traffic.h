// The traffic of parameter values between the host, the audio thread and the editor's
// queue: the host's input events, the editor's records drained into output events.
#pragma once

#include <clap/events.h>
#include <clap/plugin.h>

struct Plugin;

// Applies the host's parameter value events (core space, ids 0..15), clamped; every
// other event is skipped. A null list is ignored.
// [audio-thread] from process, or the thread of a flush
void apply_events(Plugin* pl, const clap_input_events* in);
// Drains the editor's queue into out as CLAP events, in order; with a null list the
// queue is emptied and nothing is sent. Stops at the first event the list refuses and
// keeps it, with everything queued after it, for the next call. Never waits: records
// the editor's backlog holds while the editor has evMtx go out with a later call.
// [audio-thread] from process, or the thread of a flush
void emit_gui(Plugin* pl, const clap_output_events* out);
// "clap.params" flush: apply_events(in), then emit_gui(out).
// [active ? audio-thread : main-thread], never during process
void par_flush(const clap_plugin* p, const clap_input_events* in,
               const clap_output_events* out) noexcept;
