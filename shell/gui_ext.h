// The editor in the host's window: the "clap.gui" and "clap.timer-support" tables and
// the editor's part of instance destruction. The only code that knows both the
// instance and the editor object; the editor reaches the instance through its hooks.
#pragma once

#include <clap/ext/gui.h>
#include <clap/ext/timer-support.h>

#include <string>

struct Plugin;

extern const clap_plugin_gui EXT_GUI;
extern const clap_plugin_timer_support EXT_TIMER;

bool g_supported(const clap_plugin* p, const char* api, bool isFloating) noexcept;
bool g_preferred(const clap_plugin* p, const char** api, bool* isFloating) noexcept;
bool g_create(const clap_plugin* p, const char* api, bool isFloating) noexcept;
void g_destroy(const clap_plugin* p) noexcept;
bool g_set_scale(const clap_plugin* p, double scale) noexcept;
bool g_get_size(const clap_plugin* p, uint32_t* width, uint32_t* height) noexcept;
bool g_can_resize(const clap_plugin* p) noexcept;
bool g_resize_hints(const clap_plugin* p, clap_gui_resize_hints* hints) noexcept;
bool g_adjust_size(const clap_plugin* p, uint32_t* width, uint32_t* height) noexcept;
bool g_set_size(const clap_plugin* p, uint32_t width, uint32_t height) noexcept;
bool g_set_parent(const clap_plugin* p, const clap_window* window) noexcept;
bool g_set_transient(const clap_plugin* p, const clap_window* window) noexcept;
void g_suggest_title(const clap_plugin* p, const char* title) noexcept;
bool g_show(const clap_plugin* p) noexcept;
bool g_hide(const clap_plugin* p) noexcept;

// The host timer: one editor tick (status line, then the event pump).
void on_timer(const clap_plugin* p, clap_id timerId) noexcept;

// The status text for a load (fraction of one core), an internal-rate factor, a host
// rate in Hz and the idle flag, e.g.
// "CPU 1.2 % of one core · 2x internal rate · 48000 Hz · idle (silent input)".
std::string statusFormat(double cpuLoad, int factor, double sampleRate, bool idle);
// What the status line adds while the host's bypass (parameter 16) is on: its last
// part, " · bypassed by the host"; empty otherwise.
std::string bypassNote(double bypassValue);

// Unregisters the editor's host timer, if one is registered and the host still offers
// "clap.timer-support". [main-thread]
void unregisterTimer(Plugin* pl);

// The editor half of instance destruction, after the timer is unregistered: the
// editor object, its window and surfaces, then the display connection.
void editorTeardown(Plugin* pl);
