// The sixteen parameter values as the control setting of the equaliser core. Pure,
// any thread; the plugin's audio thread and the tools use the same function.
#pragma once

#include "dsp/controls.h"

// values: the sixteen plain parameter values, indexed by id. Gains divided by 5, Q and
// frequency knobs by 10, the low and high switches to their nearest position, the range
// and "EQ on" by their reading rules (params/ptable.h). The output level is not part of
// the setting: the process loop applies it.
oeq::Setting controlSetting(const double* values);
