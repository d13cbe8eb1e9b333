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

// [any thread] The host is to hear of `flags` (none: nothing) from the main thread,
// where it may be called: remembered, and a main-thread callback asked for, in which
// runPendingRescan tells it. One request stands for all that gather before the
// callback runs, however often this is called (a range automated every block).
void deferRescan(Plugin* pl, clap_param_rescan_flags flags);
// [any thread] The range position changed where the host may not be asked (a block or
// a flush): deferRescan(RANGE_RESCAN).
void noteRangeChange(Plugin* pl);
// [main-thread] The rescans deferRescan left for this thread, if any.
void runPendingRescan(Plugin* pl);

// [main-thread] The rescan a state load calls for: the values when one changed, and
// RANGE_RESCAN when the range position changed; deferred, since the load is a call of
// the host's own that the host may make holding locks a rescan would wait on.
void rescanAfterLoad(Plugin* pl, bool valuesChanged, int rangeBefore);
