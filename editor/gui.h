// The editor object: its record, the fixed geometry of the editor surface and the
// readers of knob positions. It knows nothing of the plugin instance: values, edits,
// drags, the status line and the response curves reach it only through its five
// function-object hooks. Main thread only, with the editor's lock held by its host.
//
// Two coordinate systems, both scaled by the window width alone:
//   faceplate units   the 2000 x 240 faceplate, s = width / 2000, origin at the window's top left;
//   lower-panel units 1200 x 450 below it, t = width / 1200, origin at window y = 240 s.
#pragma once

#include "dsp/paramids.h"
#include "editor/window.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
struct _XDisplay; // Xlib's Display
union _XEvent;    // Xlib's XEvent

namespace oeqgui {

class Analyser; // the spectrum analyser (analyser.h)

// Item ids: 0..10 the faceplate knobs, 40..44 the push buttons, 51 the output knob, 60
// the stereo panel (the Channels switch).
constexpr int KNOBS = 11;
constexpr int BUTTONS = 5;
constexpr int BUTTON_ITEM = 40;
constexpr int OUTPUT_ITEM = 51;
constexpr int CHANNELS_ITEM = 60;
constexpr int NO_ITEM = -1;

struct KnobPlace {
    double x, y, r; // centre and radius, faceplate units
};
struct ButtonPlace {
    double x, y, w, h; // centre and size, faceplate units
};

// Parameter id behind each faceplate knob.
extern const int KPARAM[KNOBS];
// Display name of each faceplate knob.
extern const char* const KNAME[KNOBS];
extern const KnobPlace OEQKNOB[KNOBS];
// LOW 60 Hz, LOW 100 Hz, HIGH 12 kHz, HIGH 8 kHz, EQ ON.
extern const ButtonPlace OEQBTN[BUTTONS];
// The EQ ON lamp's centre, faceplate units.
constexpr double LAMP_X = 1772, LAMP_Y = 104;
// Faceplate size in pixels and units.
constexpr int PANEL_W = 2000, PANEL_H = 240;

// Push button 4 is EQ ON; 0 and 1 are the low band's, 2 and 3 the high band's.
constexpr int EQ_BUTTON = 4;

// The control strip's click areas, lower-panel units.
struct StripArea {
    double x0, y0, x1, y1;
    constexpr bool contains(double x, double y) const {
        return x >= x0 && x <= x1 && y >= y0 && y <= y1;
    }
};
constexpr StripArea BAND_LIST_AREA{414, 5, 531, 27};
constexpr StripArea ANALYSER_AREA{554, 5, 671, 27}; // as BAND LIST's, 140 to the right
constexpr StripArea RANGE_AREA{38, 26, 166, 148};
// The faceplate's stereo panel, right of EQ ON, faceplate units: the Channels switch.
constexpr StripArea CHANNELS_AREA{1846, 78, 1974, 170};
// The Channels positions' names as the panel and the band list show them.
extern const char* const CHANNELS_NAME[5];
// The parameter push button `button` (0..4) sets: its band's frequency, or EQ on.
int buttonParam(int button);

// The output level as the OUTPUT knob shows it, "%+.1f dB", into buf (at most size
// bytes, always terminated).
void outputLevelText(double db, char* buf, unsigned long size);

// Longest tip text in characters.
constexpr int TIP_MAX = 159;

struct Gui {
    // The window and its surfaces are owned here and released only by closeWindow (on
    // re-parenting and in the destructor), loseWindow and, for scaledPanel, the drawing
    // when the width changes; the surface always before its window.
    _XDisplay* dpy = nullptr;   // the instance's X connection, borrowed
    XWindowPtr win;             // the editor's child window, null (0) when none
    unsigned long parent = 0;   // the host's parent window
    SurfacePtr surface;         // Xlib surface bound to win
    SurfacePtr panel;           // the decoded faceplate, RGB24, 2000 x 240
    unsigned long colormap = 0; // win's own colormap when its visual is not the default's
    // The drawing's width in pixels, all geometry derives from it: the window's, at most
    // MAX_WIDTH. A wider window shows the editor at its left, the rest plain.
    int width = 0;
    int height = 0; // window height in pixels
    int winW = 0;   // window width in pixels, as the host set it

    std::function<double(int)> getParam;       // current plain value of a parameter
    std::function<void(int, double)> setParam; // an edit made in the editor
    std::function<std::string()> statusText;   // the status line
    std::function<void(int, bool)> gesture;    // begin (true) or end of a drag
    std::function<void(std::vector<double>&, std::vector<double>&)> fillCurves; // now, flat
    // The spectrum analyser's samples: with on, starts or keeps the audio thread copying
    // the mono sums of input and output, moves up to max of the oldest frames into the two
    // buffers, sets the host rate, sets gap when frames were lost before those moved, and
    // answers the frames moved; with on false, stops the copying. Optional: without it
    // the analyser shows no spectrum.
    std::function<size_t(bool on, float* in, float* out, size_t max, double& rate, bool& gap)>
        readTap;

    std::vector<double> curveNow;  // dB of the current setting at the 160 graph points
    std::vector<double> curveFlat; // the "flat (EQ off)" reference, same points
    std::string curveKey;          // parameter snapshot the curves were fetched for

    int drag = NO_ITEM;    // item being dragged
    double dragY = 0;      // pointer y (window pixels) where the drag's last run began
    double dragPos = 0;    // knob position (0..10) where the drag's last run began
    double dragLastY = 0;  // pointer y of the drag's last press or motion
    bool dragFine = false; // the run goes at a tenth of the speed (Shift held)
    int hover = NO_ITEM;   // item under the pointer
    bool tipOn = false;    // a tip for the dragged or hovered item is due
    double clickT = 0;     // time in seconds of the last press on a knob
    int clickKnob = -2;    // item id of the last press on a knob

    SurfacePtr scaledPanel; // faceplate scaled to the current width
    SurfacePtr frameImage;  // the last frame, RGB24, drawn in memory (repaint)
    double scaledFor = 0;   // the scale factor scaledPanel was made for
    std::string lastSnap;   // snapshot of the last repaint

    // Events of win read from the shared connection (xconn.h) and not yet handled, each
    // an XEvent's bytes.
    struct RawEvent {
        long pad[24];
    };
    std::vector<RawEvent> inbox;

    // The spectrum analyser, while its preference is on (spectrum.cpp), with the
    // deleter that made it (so this record needs only its name), and the monotonic time
    // in seconds of its last tick.
    std::unique_ptr<Analyser, void (*)(Analyser*)> analyser{nullptr, nullptr};
    double analyserT = 0;
    std::vector<float> tapIn, tapOut; // the tick's room for the tap's frames, kept

    Gui() = default;
    Gui(const Gui&) = delete;
    Gui& operator=(const Gui&) = delete;
    // Releases the window and its surfaces first (closeWindow), then panel and the rest.
    ~Gui();

    // The editor's own window (window.cpp), on the host's main thread.
    // Creates the child window of parentId (the root window of the default screen when
    // 0) on connection d, w x h pixels, unmapped, with the events the pump handles, and
    // the cairo surface bound to it; a window still open is closed first. The window
    // takes the parent's depth and visual (a 32-bit ARGB parent included), and so does
    // the surface. Answers null, or why the surface cannot draw (then surface is null
    // and the window stays empty).
    const char* openWindow(_XDisplay* d, unsigned long parentId, int w, int h);
    // Takes the size w x h; with a window, resizes it and its surface.
    void resizeWindow(int w, int h);
    // Releases the surface, the scaled faceplate, the window and its colormap, in that
    // order.
    void closeWindow();
    // The X server destroyed the window (its parent went): releases the surface and
    // forgets the window without a request.
    void loseWindow();
    void freeColormap();

    // Position 0..10 of faceplate knob `knob`: the parameter's value, plus 5 for gains.
    double knobPos(int knob) const;
    // Range switch position 0..2 from the Range parameter.
    int range() const;
    // Channels position 0..4 (stereo, mid, side, left, right) from its parameter.
    int channels() const;
    // Whether push button `button` (0..4) is pressed: its bit of the band's frequency
    // position, or EQ on.
    bool buttonPressed(int button) const;
    // Draws one complete frame on cr, in window pixels (frame.cpp): the layers below in
    // their order, then the tip.
    void drawTo(cairo_t* cr);
    // The layers of a frame; p holds the parameter values (NUM_PARAMS) read at the
    // frame's start.
    // The faceplate photograph, scaled once per width into scaledPanel; window pixels.
    void drawFaceplate(cairo_t* cr);
    // The faceplate's live state: lamp, pressed buttons, knob pointers, hover rings;
    // faceplate units.
    void drawFaceplateState(cairo_t* cr, const double* p);
    // The control strip: captions, range switch, band list (when shown), output knob;
    // lower-panel units.
    void drawStrip(cairo_t* cr, const double* p);
    // Fetches the response curves when a value changed at four significant digits.
    void refreshCurves(const double* p);
    // The frequency-response graph: title, scale, grid, curves, legend; graph units
    // (lower-panel units 150 further down).
    void drawGraph(cairo_t* cr, const double* p);

    // Interaction (pump.cpp). Window coordinates in pixels.
    // Item id of the knob at (x, y): 0..10, OUTPUT_ITEM, or NO_ITEM.
    int hitKnob(double x, double y) const;
    // Item id of the push button at (x, y): 40..44 (the lamp counts as 44), the stereo
    // panel's CHANNELS_ITEM, or NO_ITEM.
    int hitBtn(double x, double y) const;
    // Edits knob `item` (0..10 or OUTPUT_ITEM) to position pos, clamped to 0..10. A fine
    // edit (Shift or Ctrl held) keeps finer steps and has no centre detent.
    void setKnob(int item, double pos, bool fine = false);
    // Moves the range switch by step (-1 up, +1 down), clamped to its three positions.
    void moveSwitch(int step);
    // Moves the Channels switch by step, clamped to its five positions, or with wrap
    // round from the last to the first.
    void moveChannels(int step, bool wrap);
    // One-line description of faceplate knob `knob` into buf (at most size bytes,
    // always terminated).
    void knobText(int knob, char* buf, unsigned long size) const;

    // Tips (tip.cpp). The item a tip is due for while tipOn: the dragged item, else the
    // hovered one; NO_ITEM when neither is an item or tipOn is clear.
    int tipItem() const;
    // The one-line tip of item (at most TIP_MAX characters); empty for NO_ITEM.
    std::string tipText(int item) const;
    // Draws the tip of tipItem() on cr, in window pixels, unless the tips preference is
    // off: a label near the item, hiding no control, inside the window. The last layer.
    void drawTip(cairo_t* cr);
    // One mouse press in window pixels (button 1, or 4 and 5 for the wheel) at time
    // `when` in seconds with the X modifier state (Shift or Ctrl: fine moves); true when
    // the frame needs a repaint.
    bool press(unsigned button, double x, double y, double when, unsigned state = 0);
    // One event of win; true when the frame needs a repaint.
    bool handle(const _XEvent& ev);
    // Everything a frame shows that can change without an event: the values, the
    // pointer state, the width and the status line.
    std::string snapshot() const;
    // Handles the pending X events of win, then repaints when input or the snapshot of
    // values, pointer state, width and status line asks for it. Once per timer tick.
    void pump();
    // Draws a frame into frameImage and paints it onto surface in one operation
    // (nothing without a surface).
    void repaint();

    // The spectrum analyser (spectrum.cpp). Once per timer tick: follows the analyser
    // preference (making or dropping the analyser and switching the tap), drains the tap
    // and lets the analyser transform; answers whether its picture changed.
    bool tickAnalyser();
    // Behind the response curves, in graph units: the level scale in dBFS on the right
    // edge, the legend, the output's spectrum filled and the input's as a line, one level
    // per pixel column. Nothing while the preference is off.
    void drawAnalyser(cairo_t* cr);
    // The "ANALYSER" switch of the control strip, lower-panel units, beside BAND LIST.
    void drawAnalyserSwitch(cairo_t* cr) const;
    // A press at lower-panel point (x, y): on the switch it flips and saves the
    // preference and answers true.
    bool clickAnalyser(double x, double y);
};

} // namespace oeqgui
