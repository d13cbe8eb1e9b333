// What the editor calls to read and change parameters; the editor installs function
// objects that forward here with its instance. [main-thread], all of them: the editor
// runs there; edits reach the audio thread through param and dirty, and the host
// through the queue drained by emit_gui.
#pragma once

#include <string>
#include <vector>

struct Plugin;

// Current plain value of parameter id (0..15).
double getParam(const Plugin* pl, int id);
// An edit made in the editor: clamps, stores, and queues it for the host (as a
// complete gesture unless a drag of the same parameter is open), then asks the
// host for a flush. An edit to the value the parameter already has does nothing.
void setParam(Plugin* pl, int id, double value);
// Begin or end of a drag on parameter id; ids outside 0..15 are ignored.
void gesture(Plugin* pl, int id, bool begin);
// A copy of the status line.
std::string statusText(const Plugin* pl);
// The response of the current setting in dB on the 160-point display grid (cur)
// and the flat reference (flat, 160 zeros).
void curves(const Plugin* pl, std::vector<double>& cur, std::vector<double>& flat);
