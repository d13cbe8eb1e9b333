// The editor's user preferences, `tips`, `bands` and `analyser`, kept in "<folder>/ui.conf"
// and shared by every instance in every process of the user. The folder is
// $XDG_CONFIG_HOME/corvane, or $HOME/.config/corvane when XDG_CONFIG_HOME is unset or
// empty. Main thread only: the flags are process-wide statics without a lock.
#pragma once

#include <cstdio>
#include <string>

namespace cvw {

enum PrefFlag { PREF_TIPS = 0, PREF_BANDS = 1, PREF_ANALYSER = 2, PREF_COUNT = 3 };

// The folder holding ui.conf, empty when neither variable gives one. Reads the
// environment on every call.
std::string prefDir();

// The flags (index PREF_TIPS, PREF_BANDS, PREF_ANALYSER; each 0 or 1), refreshed from
// the file when more than a second has passed since the last attempt to read it. tips
// and bands start on, analyser off.
// Callers may write a flag through the pointer and then call prefSave().
unsigned char* prefs();

// Writes the current flags as "tips=%d\nbands=%d\nanalyser=%d\n" through a temporary file renamed
// over ui.conf, creating the folder (and its parent, one level) when missing.
// Failures are silent: the flags then hold in memory only.
void prefSave();

// Applies the items read from f to p: a sequence of "key=value" items, each
// optional white space, 1 to 31 lower-case letters, '=', then a decimal integer with
// optional white space and sign before its digits. "tips", "bands" and "analyser" set their flag
// (non-zero is on), other keys are skipped; reading stops at the first item that does
// not match, keeping what came before it.
void prefsRead(std::FILE* f, unsigned char* p);

} // namespace cvw
