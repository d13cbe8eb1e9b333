// Mouse input on the editor window: hit tests, the edits that knobs, push buttons and
// the range switch make, and the event pump that decides when to repaint.
//
// Every knob is a position 0..10. A faceplate knob travels its range over 250
// faceplate units of vertical drag, the output knob over 200 lower-panel units; wheel
// steps move 0.2 of a position. Fine moves: with Shift held a drag goes ten times slower
// (pressing or releasing Shift mid-drag goes on from where the knob is), and with Shift or
// Ctrl a wheel step is a tenth; fine moves keep steps of 0.001 of a position (the output
// level 0.1 dB) and pass the gains' centre detent. Only drags are bracketed by a gesture. The
// stereo panel is the Channels switch: a click steps through its five positions, the wheel moves
// it.
#include "editor/gui.h"
#include "editor/prefs.h"
#include "editor/size.h"
#include "editor/xconn.h"

#include "dsp/controls.h"

#include <X11/Xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace oeqgui {
namespace {

constexpr double DOUBLE_CLICK_S = 0.35;
constexpr double WHEEL_STEP = 0.2; // knob positions
constexpr double FINE = 0.1;       // the speed of a fine move
// Lower-panel places (centre or inclusive bounds).
constexpr double OUT_X = 1130, OUT_Y = 72, OUT_R2 = 32 * 32;
constexpr double KNOB_R2 = 39 * 39; // faceplate units
constexpr double LAMP_R2 = 14 * 14;

bool inBandList(double x, double y) {
    return BAND_LIST_AREA.contains(x, y);
}
bool inRange(double x, double y) {
    return RANGE_AREA.contains(x, y);
}

// The Q of a Q knob at x (0..1): 0.18 at the left end, 4.32 at the right.
double knobQ(double v) {
    const double x = std::min(1.0, std::max(0.0, v / 10));
    return 0.1824791693 * std::pow(23.66556721277227, x);
}

// Position 0..10 of knob item k (0..10 or OUTPUT_ITEM), and the parameter it edits.
double dialPos(const Gui& g, int k) {
    return k == OUTPUT_ITEM ? (g.getParam(pid::Output) + 24) / 48 * 10 : g.knobPos(k);
}
int dialParam(int k) {
    return k == OUTPUT_ITEM ? int(pid::Output) : KPARAM[k];
}

} // namespace

int Gui::hitKnob(double x, double y) const {
    const double s = width / 2000.0;
    const double fx = x / s, fy = y / s;
    for (int k = 0; k < KNOBS; ++k) {
        const double dx = fx - OEQKNOB[k].x, dy = fy - OEQKNOB[k].y;
        if (dx * dx + dy * dy <= KNOB_R2) return k;
    }
    const double t = width / 1200.0;
    const double lx = x / t - OUT_X, ly = (y - 240 * s) / t - OUT_Y;
    if (lx * lx + ly * ly <= OUT_R2) return OUTPUT_ITEM;
    return NO_ITEM;
}

int Gui::hitBtn(double x, double y) const {
    const double s = width / 2000.0;
    const double fx = x / s, fy = y / s;
    for (int i = 0; i < BUTTONS; ++i) {
        const ButtonPlace& b = OEQBTN[i];
        if (std::fabs(fx - b.x) <= b.w / 2 + 3 && std::fabs(fy - b.y) <= b.h / 2 + 3)
            return BUTTON_ITEM + i;
    }
    const double dx = fx - LAMP_X, dy = fy - LAMP_Y;
    if (dx * dx + dy * dy <= LAMP_R2) return BUTTON_ITEM + EQ_BUTTON;
    if (CHANNELS_AREA.contains(fx, fy)) return CHANNELS_ITEM;
    return NO_ITEM;
}

void Gui::setKnob(int item, double pos, bool fine) {
    if (pos < 0)
        pos = 0;
    else if (!(pos < 10))
        pos = 10; // 10 and above, and NaN
    if (item >= KNOBS) {
        // -24..+24 dB in 0.5 dB steps (fine: 0.1 dB).
        const double per = fine ? 10 : 2;
        setParam(pid::Output, std::round(per * (pos / 10 * 48 - 24)) / per);
        return;
    }
    const int p = KPARAM[item];
    const double per = fine ? 1000 : 100;
    double v = std::round(pos * per) / per;
    if (isGainParam(p)) {
        v -= 5;
        if (!fine && std::fabs(v) < 0.15) v = 0; // the centre detent
    }
    setParam(p, v);
}

void Gui::moveSwitch(int step) {
    setParam(pid::Range, std::min(2, std::max(0, range() + step)));
}

void Gui::moveChannels(int step, bool wrap) {
    const int n = channels() + step;
    setParam(pid::Channels, wrap ? (n % 5 + 5) % 5 : std::min(4, std::max(0, n)));
}

void Gui::knobText(int knob, char* buf, unsigned long size) const {
    if (!buf || size == 0) return;
    const int p = KPARAM[knob];
    const double v = getParam(p);
    if (isGainParam(p)) {
        static const int RANGE_DB[3] = {6, 12, 20};
        const int r = range();
        // Hundredths of a dB, so that a fine move shows as it goes.
        std::snprintf(buf, size, "%s  %+.2f dB  (knob %+.3f, range +/-%d dB)", KNAME[knob],
                      oeq::gainDb(v / 5, r), v, RANGE_DB[r]);
    } else if (isMidFreqParam(p)) {
        const double f = oeq::midFreq(midOf(p), std::min(1.0, std::max(0.0, v / 10)));
        if (f >= 1000)
            std::snprintf(buf, size, "%s  %.2f kHz", KNAME[knob], f / 1000);
        else
            std::snprintf(buf, size, "%s  %.0f Hz", KNAME[knob], f);
    } else {
        const double q = knobQ(v);
        const double oct = 2 * std::asinh(1 / (2 * q)) / std::log(2.0);
        std::snprintf(buf, size, "%s  %.2f  (bandwidth %.2f octaves; left = broad, right = narrow)",
                      KNAME[knob], q, oct);
    }
}

void Gui::repaint() {
    if (!surface) return;
    // The frame covers the drawing's width and the layout's height at most; a window
    // the host made larger gets the background colour beyond, so the frame (and the
    // time it takes) stays bounded whatever the window's size.
    const int dw = std::min(winW, width);
    const int dh = std::min(height, int(std::ceil(layoutHeight(width))));
    if (dw <= 0 || dh <= 0) return;
    // Drawn here, into an image of our own, and put onto the window in one operation:
    // text drawn on the connection would leave cairo's glyphs of it behind in the
    // process's font caches when the connection closes.
    if (!frameImage || cairo_image_surface_get_width(frameImage.get()) != dw ||
        cairo_image_surface_get_height(frameImage.get()) != dh) {
        frameImage.reset(cairo_image_surface_create(CAIRO_FORMAT_RGB24, dw, dh));
        if (cairo_surface_status(frameImage.get()) != CAIRO_STATUS_SUCCESS) {
            frameImage.reset(); // no memory for a frame: the window keeps its picture
            return;
        }
    }
    {
        CairoPtr fc(cairo_create(frameImage.get()));
        drawTo(fc.get());
    }
    cairo_surface_flush(frameImage.get());
    CairoPtr cr(cairo_create(surface.get()));
    if (winW > dw || height > dh) {
        cairo_set_source_rgb(cr.get(), 10 / 255.0, 10 / 255.0, 10 / 255.0);
        cairo_rectangle(cr.get(), dw, 0, double(winW) - dw, height);
        cairo_rectangle(cr.get(), 0, dh, dw, double(height) - dh);
        cairo_fill(cr.get());
    }
    cairo_set_source_surface(cr.get(), frameImage.get(), 0, 0);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr.get(), 0, 0, dw, dh);
    cairo_fill(cr.get());
    cr.reset();
    cairo_surface_flush(surface.get());
    if (dpy) XFlush(dpy);
}

bool Gui::press(unsigned button, double x, double y, double when, unsigned state) {
    const double s = width / 2000.0;
    const double t = width / 1200.0;
    // Lower-panel coordinates of the press.
    const double lx = x / t, ly = (y - 240 * s) / t;
    if (button == Button4 || button == Button5) {
        const bool fine = (state & (ShiftMask | ControlMask)) != 0;
        const double step = (button == Button4 ? WHEEL_STEP : -WHEEL_STEP) * (fine ? FINE : 1);
        const int k = hitKnob(x, y);
        if (k != NO_ITEM)
            setKnob(k, dialPos(*this, k) + step, fine);
        else if (hitBtn(x, y) == CHANNELS_ITEM)
            moveChannels(button == Button4 ? -1 : +1, false);
        else if (inRange(lx, ly))
            moveSwitch(button == Button4 ? -1 : +1);
        return true;
    }
    if (button != Button1) return false;
    int k, btn;
    if (inBandList(lx, ly)) {
        unsigned char* f = cvw::prefs();
        f[cvw::PREF_BANDS] = !f[cvw::PREF_BANDS];
        cvw::prefSave();
    } else if (clickAnalyser(lx, ly)) {
        // The analyser's switch: clickAnalyser has turned it over.
    } else if ((k = hitKnob(x, y)) != NO_ITEM) {
        if (k == clickKnob && when - clickT < DOUBLE_CLICK_S) {
            setKnob(k, 5.0); // double click: back to the centre, no gesture
        } else {
            drag = k;
            dragY = dragLastY = y;
            dragPos = dialPos(*this, k);
            dragFine = (state & ShiftMask) != 0;
            if (gesture) gesture(dialParam(k), true);
        }
        tipOn = true;
        clickT = when;
        clickKnob = k;
    } else if ((btn = hitBtn(x, y)) != NO_ITEM) {
        const int i = btn - BUTTON_ITEM;
        if (btn == CHANNELS_ITEM) {
            moveChannels(+1, true); // a click steps through the five, round again
        } else if (i == EQ_BUTTON) {
            setParam(pid::EqOn, eqOn(getParam(pid::EqOn)) ? 0.0 : 1.0);
        } else {
            // Each band's frequency is a two-bit number, one bit per button.
            const int p = buttonParam(i);
            const int n = int(std::lround(getParam(p)));
            setParam(p, n ^ (1 << (i & 1)));
        }
    } else if (inRange(lx, ly)) {
        moveSwitch(ly < 88 ? -1 : +1);
    } else {
        return false;
    }
    return true;
}

bool Gui::handle(const XEvent& ev) {
    switch (ev.type) {
    case ButtonPress:
        return press(ev.xbutton.button, ev.xbutton.x, ev.xbutton.y, ev.xbutton.time / 1000.0,
                     ev.xbutton.state);
    case ButtonRelease:
        if (ev.xbutton.button == Button1 && drag >= 0) {
            if (gesture) gesture(dialParam(drag), false);
            drag = NO_ITEM;
            return true;
        }
        return false;
    case MotionNotify: {
        const double x = ev.xmotion.x, y = ev.xmotion.y;
        if (drag >= 0) {
            const double k =
                drag == OUTPUT_ITEM ? 0.05 / (width / 1200.0) : 0.04 / (width / 2000.0);
            const bool fine = (ev.xmotion.state & ShiftMask) != 0;
            if (fine != dragFine) {
                // Shift pressed or released since the last motion: a new run starts where
                // the knob was then, at the new speed.
                const double was = dragPos + (dragY - dragLastY) * k * (dragFine ? FINE : 1);
                dragPos = std::min(10.0, std::max(0.0, was));
                dragY = dragLastY;
                dragFine = fine;
            }
            dragLastY = y;
            setKnob(drag, dragPos + (dragY - y) * k * (fine ? FINE : 1), fine);
            return true;
        }
        int h = hitKnob(x, y);
        if (h == NO_ITEM) h = hitBtn(x, y);
        const bool changed = h != hover;
        hover = h;
        tipOn = h >= 0;
        return changed;
    }
    case LeaveNotify: {
        const int old = hover;
        hover = NO_ITEM;
        if (drag < 0) tipOn = false;
        return old >= 0;
    }
    case Expose:
        return true;
    default:
        return false;
    }
}

std::string Gui::snapshot() const {
    char buf[512];
    int n = 0;
    buf[0] = 0;
    auto append = [&](int written) {
        if (written > 0) n = std::min(n + written, 511);
    };
    for (int id = 0; id < FACEPLATE_PARAMS; ++id) {
        const double v = getParam(id);
        if (n <= 510) append(std::snprintf(buf + n, sizeof buf - n, "%.4g|", v));
    }
    if (n <= 510)
        append(std::snprintf(buf + n, sizeof buf - n, "%d|%d|%d|%d|%d", channels(), drag, hover,
                             tipOn ? 1 : 0, width));
    std::string snap(buf, n);
    if (statusText) snap += statusText();
    return snap;
}

void Gui::pump() {
    if (!dpy) return;
    routeEvents(dpy);
    bool paint = false;
    // By index, on a copy: a host call made while handling one (an edit's flush
    // request, say) may run another editor's tick, which routes more events here.
    for (size_t i = 0; i < inbox.size(); ++i) {
        XEvent ev;
        std::memcpy(&ev, &inbox[i], sizeof ev);
        if (!win) continue;
        if (ev.type == DestroyNotify && ev.xdestroywindow.window == win.get().id) {
            // The host destroyed our parent: the window is gone, nothing more to draw on.
            loseWindow();
            continue;
        }
        if (ev.xany.window != win.get().id) continue;
        if (handle(ev)) paint = true;
    }
    inbox.clear();
    if (!win) return;
    if (tickAnalyser()) paint = true;

    // Snapshot of everything a frame shows that can change without an event.
    std::string snap = snapshot();
    if (paint || snap != lastSnap) {
        lastSnap.swap(snap);
        repaint();
    }
}

} // namespace oeqgui
