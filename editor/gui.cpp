#include "editor/gui.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace oeqgui {

const int KPARAM[KNOBS] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

const char* const KNAME[KNOBS] = {"LOW GAIN",   "MID 1 GAIN", "MID 1 Q",    "MID 1 FREQ",
                                  "MID 2 GAIN", "MID 2 Q",    "MID 2 FREQ", "MID 3 GAIN",
                                  "MID 3 Q",    "MID 3 FREQ", "HIGH GAIN"};

const KnobPlace OEQKNOB[KNOBS] = {{228, 140, 30},  {452, 140, 30},  {552, 140, 30},
                                  {656, 140, 30},  {812, 140, 30},  {912, 140, 30},
                                  {1016, 140, 30}, {1172, 140, 30}, {1272, 140, 30},
                                  {1376, 140, 30}, {1520, 140, 30}};

const ButtonPlace OEQBTN[BUTTONS] = {{294, 150, 48, 28},
                                     {348, 150, 48, 28},
                                     {1652, 150, 48, 28},
                                     {1600, 150, 48, 28},
                                     {1772, 166, 48, 28}};

bool isGainParam(int id) {
    return id == 0 || id == 2 || id == 5 || id == 8 || id == 11;
}

void outputLevelText(double db, char* buf, unsigned long size) {
    std::snprintf(buf, size, "%+.1f dB", db);
}

Gui::~Gui() {
    if (panel) cairo_surface_destroy(panel);
    if (scaledPanel) cairo_surface_destroy(scaledPanel);
}

double Gui::knobPos(int knob) const {
    const int p = KPARAM[knob];
    return getParam(p) + (isGainParam(p) ? 5.0 : 0.0);
}

int Gui::range() const {
    const long r = std::lround(getParam(14));
    return r >= 2 ? 2 : r == 1 ? 1 : 0;
}

} // namespace oeqgui
