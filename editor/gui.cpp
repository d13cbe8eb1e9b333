/*
 * Holds the faceplate's fixed tables (parameter, name and place of each knob, and place of each
 * push button, in faceplate units) and the readers that turn parameter values, fetched through the
 * getParam hook, into knob positions, switch positions and button states. The index into KPARAM,
 * KNAME and OEQKNOB is the knob's item id, so the three tables must stay in the same order.
 * Buttons 0 and 1 share the low band's frequency parameter and buttons 2 and 3 the high band's,
 * one bit each.
 */
#include "editor/gui.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

namespace oeqgui {

// Index k is knob item k, which hitKnob answers, so this order must match KNAME and OEQKNOB.
const int KPARAM[KNOBS] = {pid::LowGain,  pid::Mid1Gain, pid::Mid1Q,    pid::Mid1Freq,
                           pid::Mid2Gain, pid::Mid2Q,    pid::Mid2Freq, pid::Mid3Gain,
                           pid::Mid3Q,    pid::Mid3Freq, pid::HighGain};

const char* const KNAME[KNOBS] = {"LOW GAIN",   "MID 1 GAIN", "MID 1 Q",    "MID 1 FREQ",
                                  "MID 2 GAIN", "MID 2 Q",    "MID 2 FREQ", "MID 3 GAIN",
                                  "MID 3 Q",    "MID 3 FREQ", "HIGH GAIN"};

const KnobPlace OEQKNOB[KNOBS] = {{228, 140, 30},  {452, 140, 30},  {552, 140, 30},
                                  {656, 140, 30},  {812, 140, 30},  {912, 140, 30},
                                  {1016, 140, 30}, {1172, 140, 30}, {1272, 140, 30},
                                  {1376, 140, 30}, {1520, 140, 30}};

// Order is the button index: 0 and 1 the low band's bits, 2 and 3 the high band's, 4 EQ ON.
const ButtonPlace OEQBTN[BUTTONS] = {{294, 150, 48, 28},
                                     {348, 150, 48, 28},
                                     {1652, 150, 48, 28},
                                     {1600, 150, 48, 28},
                                     {1772, 166, 48, 28}};

void outputLevelText(double db, char* buf, unsigned long size) {
    std::snprintf(buf, size, "%+.1f dB", db);
}

Gui::~Gui() {
    closeWindow();
}

double Gui::knobPos(int knob) const {
    const int p = KPARAM[knob];
    // Gains are stored as -5..+5 around zero, so a gain of 0 sits at position 5, the centre.
    return getParam(p) + (isGainParam(p) ? 5.0 : 0.0);
}

int Gui::range() const {
    return rangePosition(getParam(pid::Range));
}

int Gui::channels() const {
    return channelsPosition(getParam(pid::Channels));
}

const char* const CHANNELS_NAME[5] = {"STEREO", "MID", "SIDE", "LEFT", "RIGHT"};

int buttonParam(int button) {
    // Buttons 0 and 1 give LowFreq; every other index except EQ_BUTTON gives HighFreq.
    return button == EQ_BUTTON ? pid::EqOn : button < 2 ? pid::LowFreq : pid::HighFreq;
}

bool Gui::buttonPressed(int button) const {
    const double v = getParam(buttonParam(button));
    if (button == EQ_BUTTON) return eqOn(v);
    // Each band's frequency position is a two-bit number, one bit per button.
    return (std::lround(v) >> (button & 1)) & 1;
}

} // namespace oeqgui
