// The editor in a host's window, through the CLAP ABI of the built OrvelEQ.clap and a
// real X server: the gui table, window placement and sizes, drawing read back from
// the window, mouse input sent with XTest, and the X error trap when the host destroys
// its window first.
#include "../plugin/fixture.h"
#include "xhost.h"

#include <clap/ext/timer-support.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace oeqtest;

namespace {

constexpr double S = 0.7;          // faceplate scale at the default 1400 px
constexpr double T = 1400 / 1200.; // lower-panel scale
// Window point of a faceplate point and of a lower-panel point.
constexpr double fp(double v) {
    return v * S;
}
constexpr double lpx(double x) {
    return x * T;
}
constexpr double lpy(double y) {
    return 240 * S + y * T;
}

class EditorWindow : public ::testing::Test {
protected:
    Display* x = nullptr;
    Window host = 0;
    std::unique_ptr<oeqhost::Instance> in;
    const clap_plugin_gui* g = nullptr;
    std::string configDir;

    void SetUp() override {
        // The band-list switch saves a preference: keep it out of the user's home.
        char tmpl[] = "/tmp/oeq-window-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        configDir = tmpl;
        setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
        x = openHostDisplay();
        ASSERT_NE(x, nullptr);
        XSetErrorHandler(hostHandler);
        hostErrors().clear();
        host = hostWindow(x, 1400, 693);
        in = makeInstance();
        ASSERT_TRUE(in);
        g = guiOf(*in);
        ASSERT_NE(g, nullptr);
    }
    void TearDown() override {
        in.reset();
        if (x) XCloseDisplay(x);
        std::remove((configDir + "/corvane/ui.conf").c_str());
        rmdir((configDir + "/corvane").c_str());
        rmdir(configDir.c_str());
    }
    const clap_plugin* p() const { return in->plugin(); }

    // The editor's edits as the host receives them: "B5" begin, "V5=2.86" value, "E5" end.
    std::vector<std::string> drain() {
        oeqhost::OutputEvents out;
        params(*in)->flush(p(), nullptr, out.list());
        std::vector<std::string> r;
        for (uint32_t i = 0; i < out.size(); ++i) {
            const clap_event_header* h = out.at(i);
            char buf[64];
            if (h->type == CLAP_EVENT_PARAM_VALUE) {
                auto v = reinterpret_cast<const clap_event_param_value*>(h);
                std::snprintf(buf, sizeof buf, "V%u=%g", v->param_id, v->value);
            } else {
                auto e = reinterpret_cast<const clap_event_param_gesture*>(h);
                std::snprintf(buf, sizeof buf, "%c%u",
                              h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? 'B' : 'E', e->param_id);
            }
            r.push_back(buf);
        }
        return r;
    }
    double param(clap_id id) { return value(*in, id); }
    // Ticks until parameter id reads v.
    bool tickUntilValue(clap_id id, double v) {
        return tickUntil(*in, [&] { return std::fabs(param(id) - v) < 1e-9; });
    }
    Window editorWindow(Window parent) {
        auto kids = children(x, parent);
        return kids.size() == 1 ? kids[0] : 0;
    }
    bool lampLit() {
        Window w = editorWindow(host);
        const unsigned long px = pixelAt(x, w, int(fp(1772)), int(fp(104)));
        return ((px >> 8) & 0xFF) > 200; // lamp on is 92, 255, 106; off 40, 70, 40
    }
    void noHostErrors() {
        for (auto& e : hostErrors())
            ADD_FAILURE() << "an X error reached the host's handler: code " << e.code
                          << ", request " << e.request << (e.dpy == x ? " (host)" : " (plugin)");
    }
};

TEST_F(EditorWindow, TableAnswersApisSizesAndHints) {
    EXPECT_TRUE(g->is_api_supported(p(), "x11", false));
    EXPECT_FALSE(g->is_api_supported(p(), "x11", true));
    EXPECT_FALSE(g->is_api_supported(p(), "wayland", false));
    EXPECT_FALSE(g->is_api_supported(p(), nullptr, false));
    const char* api = nullptr;
    bool floating = true;
    EXPECT_TRUE(g->get_preferred_api(p(), &api, &floating));
    EXPECT_STREQ(api, "x11");
    EXPECT_FALSE(floating);
    EXPECT_FALSE(g->set_scale(p(), 0.0));
    EXPECT_FALSE(g->set_scale(p(), NAN));
    EXPECT_TRUE(g->can_resize(p()));
    EXPECT_FALSE(g->set_transient(p(), nullptr));
    clap_gui_resize_hints hints{};
    EXPECT_TRUE(g->get_resize_hints(p(), &hints));
    EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically &&
                hints.preserve_aspect_ratio);
    EXPECT_EQ(hints.aspect_ratio_width, 2000u);
    EXPECT_EQ(hints.aspect_ratio_height, 990u);

    uint32_t w = 0, h = 0;
    EXPECT_TRUE(g->get_size(p(), &w, &h));
    EXPECT_EQ(w, 1400u);
    EXPECT_EQ(h, 0u) << "before the first create";
    ASSERT_TRUE(g->create(p(), "x11", false));
    g->get_size(p(), &w, &h);
    EXPECT_EQ(w, 1400u);
    EXPECT_EQ(h, 693u);

    const uint32_t cases[][3] = {{500, 700, 347},    {700, 700, 347},    {701, 701, 347},
                                 {1000, 1000, 495},  {2599, 2599, 1287}, {2600, 2600, 1287},
                                 {5000, 2600, 1287}, {0, 700, 347}};
    for (auto c : cases) {
        w = c[0];
        h = 12345;
        EXPECT_TRUE(g->adjust_size(p(), &w, &h));
        EXPECT_EQ(w, c[1]) << c[0];
        EXPECT_EQ(h, c[2]) << c[0];
    }

    EXPECT_TRUE(g->set_size(p(), 3000, 10)); // taken as it is
    g->get_size(p(), &w, &h);
    EXPECT_EQ(w, 3000u);
    EXPECT_EQ(h, 10u);
    g->destroy(p());
    // Reopened: the width as far as the 2800-pixel screen allows (90 %), the height
    // following it.
    ASSERT_TRUE(g->create(p(), "x11", false));
    g->get_size(p(), &w, &h);
    EXPECT_EQ(w, 2520u);
    EXPECT_EQ(h, 1247u);
    g->destroy(p());
}

TEST_F(EditorWindow, CreateWithoutServerFailsAndALaterCreateSucceeds) {
    const std::string display = std::getenv("DISPLAY");
    unsetenv("DISPLAY");
    EXPECT_FALSE(g->create(p(), "x11", false));
    EXPECT_TRUE(in->timers.empty());
    EXPECT_FALSE(g->show(p())) << "no editor object";
    setenv("DISPLAY", display.c_str(), 1);
    EXPECT_FALSE(g->create(p(), "x11", true)) << "floating";
    EXPECT_FALSE(g->create(p(), "cocoa", false));
    EXPECT_TRUE(in->timers.empty());
    EXPECT_TRUE(g->create(p(), "x11", false));
    ASSERT_EQ(in->timers.size(), 1u);
    EXPECT_EQ(in->timers[0].periodMs, 33u);
}

TEST_F(EditorWindow, CallsInAnyOrderBeforeAndAfterCreate) {
    clap_window w{CLAP_WINDOW_API_X11, {}};
    w.x11 = host;
    EXPECT_FALSE(g->show(p()));
    EXPECT_FALSE(g->hide(p()));
    EXPECT_FALSE(g->set_parent(p(), &w));
    EXPECT_TRUE(g->set_size(p(), 1000, 495)); // recorded for the window to come
    EXPECT_TRUE(in->tickTimers() == 0);

    ASSERT_TRUE(g->create(p(), "x11", false));
    ASSERT_TRUE(g->create(p(), "x11", false));
    EXPECT_EQ(in->timers.size(), 1u) << "create twice: one timer";
    EXPECT_TRUE(g->show(p())) << "before set_parent: nothing to map";
    EXPECT_TRUE(g->hide(p()));
    EXPECT_EQ(in->tickTimers(), 1); // a tick without a window
    EXPECT_TRUE(children(x, host).empty());

    ASSERT_TRUE(g->set_parent(p(), &w));
    Window ed = editorWindow(host);
    ASSERT_NE(ed, 0u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x, ed, &a));
    EXPECT_EQ(a.width, 1000);
    EXPECT_EQ(a.height, 495);
    EXPECT_EQ(a.map_state, IsUnmapped) << "mapped only by show";
    EXPECT_TRUE(g->show(p()));
    XGetWindowAttributes(x, ed, &a);
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_TRUE(g->set_size(p(), 1400, 693));
    XGetWindowAttributes(x, ed, &a);
    EXPECT_EQ(a.width, 1400);
    EXPECT_TRUE(g->hide(p()));
    XGetWindowAttributes(x, ed, &a);
    EXPECT_EQ(a.map_state, IsUnmapped);

    g->destroy(p());
    EXPECT_TRUE(in->timers.empty());
    EXPECT_TRUE(children(x, host).empty()) << "destroy removes the window";
    EXPECT_EQ(in->tickTimers(), 0);
    ASSERT_TRUE(g->create(p(), "x11", false)); // again, on the same connection
    EXPECT_EQ(in->timers.size(), 1u);
    noHostErrors();
}

TEST_F(EditorWindow, SetParentTwiceMovesTheWindowAndParentZeroIsTheRoot) {
    Window second = hostWindow(x, 1400, 693);
    ASSERT_TRUE(embed(*in, host));
    ASSERT_NE(editorWindow(host), 0u);
    clap_window w{CLAP_WINDOW_API_X11, {}};
    w.x11 = second;
    ASSERT_TRUE(g->set_parent(p(), &w));
    EXPECT_TRUE(children(x, host).empty());
    EXPECT_NE(editorWindow(second), 0u);

    auto before = children(x, DefaultRootWindow(x));
    w.x11 = 0;
    ASSERT_TRUE(g->set_parent(p(), &w));
    EXPECT_TRUE(children(x, second).empty());
    auto after = children(x, DefaultRootWindow(x));
    ASSERT_EQ(after.size(), before.size() + 1) << "a child of the root window";
    const Window ed = after.back(); // the newest, on top
    EXPECT_EQ(std::count(before.begin(), before.end(), ed), 0);
    g->destroy(p());
    auto gone = children(x, DefaultRootWindow(x));
    EXPECT_EQ(std::count(gone.begin(), gone.end(), ed), 0);
    noHostErrors();
}

TEST_F(EditorWindow, TickDrawsTheLampAsTheValueSays) {
    ASSERT_TRUE(embed(*in, host));
    in->tickTimers();
    XSync(x, False);
    EXPECT_TRUE(lampLit());
    setByFlush(*in, 13, 0); // automation: EQ off
    in->tickTimers();
    XSync(x, False);
    EXPECT_FALSE(lampLit()) << "the next tick repaints";
    setByFlush(*in, 13, 1);
    in->tickTimers();
    XSync(x, False);
    EXPECT_TRUE(lampLit());
}

TEST_F(EditorWindow, DragGivesBeginValuesEndAndDestroyClosesAnOpenDrag) {
    ASSERT_TRUE(embed(*in, host));
    in->tickTimers();
    drain();
    // MID 2 GAIN (parameter 5): 50 px up at 0.04 positions per faceplate unit.
    const double kx = fp(812), ky = fp(140);
    moveTo(x, kx, ky);
    button(x, 1, true);
    ASSERT_TRUE(tickUntil(*in, [&] { return !drain().empty(); })) << "no gesture begin";
    for (int dy = 10; dy <= 50; dy += 10) moveTo(x, kx + 3, ky - dy);
    const double want = std::round((5 + 50 * 0.04 / S) * 100) / 100 - 5;
    ASSERT_TRUE(tickUntilValue(5, want)) << param(5);
    button(x, 1, false);
    ASSERT_TRUE(tickUntil(*in, [&] {
        auto ev = drain();
        if (ev.empty()) return false;
        EXPECT_EQ(ev.back(), "E5");
        return true;
    }));

    // A drag the editor leaves open is closed by destroy, with a flush request.
    moveTo(x, fp(912), ky); // MID 2 Q, parameter 6
    button(x, 1, true);
    ASSERT_TRUE(tickUntil(*in, [&] {
        auto ev = drain();
        return ev.size() == 1 && ev[0] == "B6";
    }));
    const uint32_t flushes = in->flushRequests;
    g->destroy(p());
    EXPECT_EQ(in->flushRequests, flushes + 1);
    EXPECT_EQ(drain(), std::vector<std::string>{"E6"});
    button(x, 1, false);
    noHostErrors();
}

TEST_F(EditorWindow, DragValuesArriveBetweenOneBeginAndOneEnd) {
    ASSERT_TRUE(embed(*in, host));
    in->tickTimers();
    drain();
    std::vector<std::string> all;
    const double kx = fp(1520), ky = fp(140); // HIGH GAIN, parameter 11
    moveTo(x, kx, ky);
    button(x, 1, true);
    in->tickTimers();
    for (int dy = 5; dy <= 20; dy += 5) {
        moveTo(x, kx, ky + dy); // downwards lowers the gain
        in->tickTimers();
    }
    button(x, 1, false);
    ASSERT_TRUE(tickUntil(*in, [&] {
        auto ev = drain();
        all.insert(all.end(), ev.begin(), ev.end());
        return !all.empty() && all.back() == "E11";
    }));
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all.front(), "B11");
    for (size_t i = 1; i + 1 < all.size(); ++i) EXPECT_EQ(all[i].substr(0, 4), "V11=") << all[i];
    EXPECT_LT(param(11), 0);
}

TEST_F(EditorWindow, DoubleClickResetsWithoutADrag) {
    ASSERT_TRUE(embed(*in, host));
    setByFlush(*in, 5, 3);
    in->tickTimers();
    drain();
    const double kx = fp(812), ky = fp(140);
    click(x, kx, ky);
    button(x, 1, true); // second press, well within 0.35 s
    ASSERT_TRUE(tickUntilValue(5, 0.0));
    moveTo(x, kx, ky - 40); // no drag is open: the value stays
    button(x, 1, false);
    for (int i = 0; i < 5; ++i) in->tickTimers();
    EXPECT_EQ(param(5), 0.0);
    // The first press opened and its release closed a drag; the reset is one plain edit.
    EXPECT_EQ(drain(), (std::vector<std::string>{"B5", "E5", "B5", "V5=0", "E5"}));
}

TEST_F(EditorWindow, WheelStepsKnobsAndTheRangeSwitch) {
    ASSERT_TRUE(embed(*in, host));
    click(x, fp(812), fp(140), 4); // up: +0.2 of a position
    ASSERT_TRUE(tickUntilValue(5, 0.2));
    click(x, fp(812), fp(140), 5);
    click(x, fp(812), fp(140), 5);
    ASSERT_TRUE(tickUntilValue(5, -0.2));
    click(x, lpx(1130), lpy(72), 4); // output: 0.96 dB, to the next 0.5 dB
    ASSERT_TRUE(tickUntilValue(15, 1.0));
    click(x, lpx(100), lpy(100), 5); // range switch: down
    ASSERT_TRUE(tickUntilValue(14, 2));
    click(x, lpx(100), lpy(100), 4);
    ASSERT_TRUE(tickUntilValue(14, 1));
}

// The stereo panel is the Channels switch: a click steps through the five modes and
// round again, the wheel steps and stops at the ends, each edit reaching the host as one
// bracketed value; the panel shows the mode in amber.
TEST_F(EditorWindow, StereoPanelChoosesTheChannels) {
    ASSERT_TRUE(embed(*in, host));
    in->tickTimers();
    drain();
    const double cx = fp(1910), cy = fp(124);
    for (double want : {1, 2, 3, 4, 0}) {
        click(x, cx, cy);
        ASSERT_TRUE(tickUntilValue(17, want)) << param(17);
    }
    EXPECT_EQ(drain().size(), 15u); // begin, value, end per click
    click(x, cx, cy, 4);            // wheel up at the first: stays
    click(x, cx, cy, 5);
    click(x, cx, cy, 5);
    ASSERT_TRUE(tickUntilValue(17, 2));
    EXPECT_EQ(drain(), (std::vector<std::string>{"B17", "V17=1", "E17", "B17", "V17=2", "E17"}));
    // "SIDE" in amber over the printed panel.
    moveTo(x, fp(1200), fp(40)); // away, no hover ring
    ASSERT_TRUE(tickUntil(*in, [&] {
        XSync(x, False);
        return pixelsNot(x, editorWindow(host), int(fp(1870)), int(fp(96)), int(fp(80)),
                         int(fp(18)), 0) > 0;
    }));
    int amber = 0;
    for (int px = int(fp(1870)); px < int(fp(1950)); ++px)
        for (int py = int(fp(95)); py < int(fp(113)); ++py) {
            const unsigned long c = pixelAt(x, editorWindow(host), px, py);
            amber += ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 150 && (c & 0xFF) < 120;
        }
    EXPECT_GT(amber, 20);
    noHostErrors();
}

// Fine moves: a drag with Shift held goes a tenth of the way a plain one goes; Shift
// pressed or released in the middle of a drag goes on from where the knob is; Shift or
// Ctrl with the wheel steps a tenth, also through the gains' centre; switches and
// buttons are not affected; the tip shows the value as it moves.
TEST_F(EditorWindow, ShiftAndCtrlMakeFineMoves) {
    ASSERT_TRUE(embed(*in, host));
    in->tickTimers();
    const double kx = fp(812), ky = fp(140); // MID 2 GAIN, parameter 5
    // Presses on one knob further apart than a double click.
    auto apart = [] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); };
    auto dragUp = [&](int px, bool shift) {
        apart();
        setByFlush(*in, 5, -2.5);
        in->tickTimers();
        moveTo(x, kx, ky);
        if (shift) key(x, XK_Shift_L, true);
        button(x, 1, true);
        for (int dy = 10; dy <= px; dy += 10) moveTo(x, kx, ky - dy);
        button(x, 1, false);
        if (shift) key(x, XK_Shift_L, false);
        EXPECT_TRUE(tickUntil(*in, [&] {
            auto ev = drain();
            return !ev.empty() && ev.back() == "E5";
        }));
        return param(5) + 2.5;
    };
    const double plain = dragUp(40, false), fine = dragUp(40, true);
    EXPECT_NEAR(plain, 40 * 0.04 / S, 0.01);
    EXPECT_NEAR(fine, plain / 10, 0.002) << plain;

    // Shift pressed, then released, in the middle of a drag: no jump either time.
    apart();
    setByFlush(*in, 5, -2.5);
    in->tickTimers();
    moveTo(x, kx, ky);
    button(x, 1, true);
    moveTo(x, kx, ky - 30);
    ASSERT_TRUE(tickUntil(*in, [&] { return param(5) > -2.5 + 1.5; }));
    const double before = param(5);
    key(x, XK_Shift_L, true);
    moveTo(x, kx, ky - 31);
    ASSERT_TRUE(tickUntil(*in, [&] { return param(5) != before; }));
    // (before is the plain drag's value, rounded to 0.01)
    EXPECT_NEAR(param(5), before + 0.004 / S, 0.006);
    for (int dy = 21; dy >= -69; dy -= 10) moveTo(x, kx, ky - dy); // 100 px down, fine
    ASSERT_TRUE(tickUntil(*in, [&] { return std::fabs(param(5) - (before - 0.396 / S)) < 0.008; }))
        << param(5);
    const double shifted = param(5);
    key(x, XK_Shift_L, false);
    moveTo(x, kx, ky + 70);
    ASSERT_TRUE(tickUntil(*in, [&] { return param(5) != shifted; }));
    EXPECT_NEAR(param(5), shifted - 0.04 / S, 0.011);
    button(x, 1, false);

    // The wheel: Shift or Ctrl steps a tenth, through the centre without a detent.
    apart();
    setByFlush(*in, 5, 0);
    in->tickTimers();
    for (KeySym mod : {XK_Shift_L, XK_Control_L}) {
        key(x, mod, true);
        click(x, kx, ky, 4);
        key(x, mod, false);
    }
    ASSERT_TRUE(tickUntilValue(5, 0.04)) << param(5);
    click(x, kx, ky, 4); // plain: a whole step
    ASSERT_TRUE(tickUntilValue(5, 0.24)) << param(5);
    // The output level in 0.1 dB steps: 0.096 dB from 0 reads 0.1.
    key(x, XK_Shift_L, true);
    click(x, lpx(1130), lpy(72), 4);
    // The range switch and the push buttons move as they always do.
    click(x, lpx(100), lpy(100), 5);
    click(x, fp(294), fp(150));
    key(x, XK_Shift_L, false);
    ASSERT_TRUE(tickUntilValue(15, 0.1)) << param(15);
    ASSERT_TRUE(tickUntilValue(14, 2));
    ASSERT_TRUE(tickUntilValue(1, 1));
    noHostErrors();
}

TEST_F(EditorWindow, PushButtonsLampAndRangeClicks) {
    ASSERT_TRUE(embed(*in, host));
    const struct {
        double x, y;
        clap_id param;
        double value;
    } steps[] = {
        {fp(294), fp(150), 1, 1},   // LOW 60 Hz: bit 1
        {fp(348), fp(150), 1, 3},   // LOW 100 Hz as well: 160 Hz
        {fp(294), fp(150), 1, 2},   // 60 Hz released: 100 Hz
        {fp(1652), fp(150), 12, 1}, // HIGH 12 kHz
        {fp(1600), fp(150), 12, 3}, // and 8 kHz: 4 kHz
        {fp(1772), fp(166), 13, 0}, // EQ ON button
        {fp(1772), fp(104), 13, 1}, // the lamp does the same
        {lpx(70), lpy(60), 14, 0},  // range: upper half moves up
        {lpx(70), lpy(88), 14, 1},  // y 88 moves down
        {lpx(70), lpy(140), 14, 2},
    };
    for (auto s : steps) {
        click(x, s.x, s.y);
        EXPECT_TRUE(tickUntilValue(s.param, s.value))
            << "param " << s.param << " " << param(s.param);
    }
    in->tickTimers();
    XSync(x, False);
    EXPECT_TRUE(lampLit());
}

TEST_F(EditorWindow, BandListSwitchSavesThePreference) {
    ASSERT_TRUE(embed(*in, host));
    const std::string file = configDir + "/corvane/ui.conf";
    click(x, lpx(470), lpy(16));
    auto content = [&] {
        std::ifstream f(file);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    ASSERT_TRUE(tickUntil(*in, [&] { return !content().empty(); }));
    EXPECT_EQ(content(), "tips=1\nbands=0\nanalyser=0\n");
    drain();
    EXPECT_TRUE(drain().empty()) << "no parameter changes";
    click(x, lpx(470), lpy(16));
    ASSERT_TRUE(tickUntil(*in, [&] { return content() == "tips=1\nbands=1\nanalyser=0\n"; }));
}

TEST_F(EditorWindow, HoverRingAndTipFollowThePointer) {
    ASSERT_TRUE(embed(*in, host));
    moveTo(x, 5, 5);
    for (int i = 0; i < 3; ++i) in->tickTimers();
    Window ed = editorWindow(host);
    // Pixels of the window box x, y, w, h that pass test.
    auto count = [&](double bx, double by, double bw, double bh, auto test) {
        XSync(x, False);
        XImage* im =
            XGetImage(x, ed, int(bx), int(by), unsigned(bw), unsigned(bh), AllPlanes, ZPixmap);
        int n = 0;
        for (int yy = 0; im && yy < im->height; ++yy)
            for (int xx = 0; xx < im->width; ++xx) {
                unsigned long px = XGetPixel(im, xx, yy);
                n += test(int((px >> 16) & 255), int((px >> 8) & 255), int(px & 255));
            }
        if (im) XDestroyImage(im);
        return n;
    };
    // Amber pixels in a box around MID 1 GAIN (green cap, no amber of its own).
    auto amber = [&] {
        return count(fp(452 - 40), fp(140 - 40), fp(80), fp(80), [](int r, int g, int b) {
            return std::abs(r - 208) < 30 && std::abs(g - 154) < 30 && b < 70;
        });
    };
    // The tip's fill in its lower margin, a band of rows just above the knob's ring (whose
    // top is at 105.5 units).
    auto tip = [&] {
        return count(fp(452) - 60, fp(105.5) - 13, 120, 6,
                     [](int r, int g, int b) { return r == 14 && g == 15 && b == 18; });
    };
    const int before = amber(), tipBefore = tip();
    moveTo(x, fp(452), fp(140));
    ASSERT_TRUE(tickUntil(*in, [&] { return amber() > before + 50; })) << before;
    EXPECT_GT(tip(), tipBefore + 500);
    moveTo(x, 5, 5);
    ASSERT_TRUE(tickUntil(*in, [&] { return amber() <= before; }));
    EXPECT_EQ(tip(), tipBefore);
}

TEST_F(EditorWindow, HostDestroyingItsWindowFirstIsSurvived) {
    ASSERT_TRUE(embed(*in, host));
    in->tickTimers();
    XDestroyWindow(x, host); // the host closes its window before telling the plugin
    XSync(x, False);
    // Requests against the vanished window, on the plugin's connection: BadWindow and
    // friends, which Xlib's default handler would answer by ending the process.
    EXPECT_TRUE(g->set_size(p(), 1000, 495));
    EXPECT_TRUE(g->show(p()));
    EXPECT_TRUE(g->hide(p()));
    for (int i = 0; i < 5; ++i) in->tickTimers(); // the pump sees DestroyNotify
    EXPECT_TRUE(g->set_size(p(), 1400, 693));
    noHostErrors();

    // A new parent gets a new window that draws.
    host = hostWindow(x, 1400, 693);
    clap_window w{CLAP_WINDOW_API_X11, {}};
    w.x11 = host;
    ASSERT_TRUE(g->set_parent(p(), &w));
    ASSERT_TRUE(g->show(p()));
    in->tickTimers();
    XSync(x, False);
    EXPECT_TRUE(lampLit());
    g->destroy(p());
    noHostErrors();
}

TEST_F(EditorWindow, DestroyingTheInstanceWithTheEditorOpenReleasesEverything) {
    ASSERT_TRUE(embed(*in, host));
    in->tickTimers();
    ASSERT_EQ(children(x, host).size(), 1u);
    in.reset(); // no gui destroy first
    XSync(x, False);
    EXPECT_TRUE(children(x, host).empty());
    noHostErrors();
}

} // namespace

// A window larger than the drawing, at any size the host gives: the strip beyond the
// drawing shows the editor's background, never the pixels of an earlier, larger frame,
// even in a host window that nobody clears.
TEST_F(EditorWindow, AWindowLargerThanTheDrawingShowsNothingStale) {
    const Window socket = hostWindow(x, 1400, 713, false);
    ASSERT_TRUE(embed(*in, socket));
    ASSERT_TRUE(g->set_size(p(), 1400, 713));
    in->tickTimers();
    const struct {
        unsigned w, h;
        int drawingH; // w x 990 / 2000
    } sizes[] = {{900, 466, 446}, {1000, 700, 495}, {700, 347, 347}, {1400, 713, 693}};
    for (const auto& sz : sizes) {
        XResizeWindow(x, socket, sz.w, sz.h);
        XSync(x, False);
        ASSERT_TRUE(g->set_size(p(), sz.w, sz.h));
        in->tickTimers();
        XSync(x, False);
        const int strip = int(sz.h) - sz.drawingH;
        if (strip > 0) {
            EXPECT_EQ(pixelsNot(x, socket, 0, sz.drawingH, int(sz.w), strip, 0x0A0A0A), 0)
                << sz.w << " x " << sz.h;
        }
    }
    g->destroy(p());
    XDestroyWindow(x, socket);
    XSync(x, False);
    noHostErrors();
}
