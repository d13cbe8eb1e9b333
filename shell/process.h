// The audio processing loop: one call per host block.
#pragma once

#include <clap/plugin.h>
#include <clap/process.h>

// [audio-thread & active & processing] Always CLAP_PROCESS_CONTINUE; while inactive
// (a host that processes anyway) the outputs are silence.
clap_process_status pl_process(const clap_plugin* p, const clap_process* process) noexcept;

// [audio-thread] Writes frames_count zeros into every channel of every output port (32-bit buffer
// when present, else 64-bit).
void zeroOut(const clap_process* process);
