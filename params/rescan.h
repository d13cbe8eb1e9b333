// What the plugin tells the host when the texts or values it showed are out of date.
// The six gain texts read in decibels at the current range position, so a change of
// that position changes them: the host hears it as a rescan of texts and values, always
// from the main thread.
#pragma once

#include <clap/ext/params.h>

struct Plugin;

// The rescan a change of the range position asks for: the texts, and the values with
// them (the range is a value too). Some hosts answer a rescan of texts alone by
// rebuilding their whole parameter list, which closes their parameter views and can
// part automation from its parameter; with the values flag set they reread values and
// texts instead.
constexpr clap_param_rescan_flags RANGE_RESCAN = CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT;

// [main-thread] Asks the host (when it offers "clap.params") to rescan with `flags`.
void rescanParams(Plugin* pl, clap_param_rescan_flags flags);

// [any thread] The range position changed where the host may not be asked (a block or
// a flush): remembered, and the host asked for a main-thread callback, in which
// runPendingRescan tells it.
void noteRangeChange(Plugin* pl);
// [main-thread] The rescan noteRangeChange left for this thread, if any.
void runPendingRescan(Plugin* pl);

// [main-thread] The rescan a state load calls for: none into a fresh instance (one the
// host has neither activated nor changed since creation nor loaded before: it reads
// the values of the state it loads there, as a session does, and a rescan would tell
// it of changes it did not make); else the values when one changed, and RANGE_RESCAN
// when the range position changed.
void rescanAfterLoad(Plugin* pl, bool valuesChanged, int rangeBefore);
