// The editor hosting seen from inside the instance record: the status line and its
// figures, a tick that finds the editor lock busy, the faceplate decoded once per
// editor object and the connection kept across close and reopen. The plugin is linked
// into the test so the record behind the CLAP ABI is reachable.
#include "../plugin/fixture.h"

#include <atomic>
#include <thread>

#include "editor/gui.h"
#include "editor/xconn.h"
#include "shell/gui_ext.h"
#include "shell/oeqplugin.h"

#include "xhost.h"

using namespace oeqtest;

namespace {

struct Inside : ::testing::Test {
    Display* x = nullptr;
    std::unique_ptr<oeqhost::Instance> in;
    Plugin* pl = nullptr;
    const clap_plugin_gui* g = nullptr;
    void SetUp() override {
        x = openHostDisplay();
        ASSERT_NE(x, nullptr);
        in = makeInstance();
        ASSERT_TRUE(in);
        pl = fromClap(in->plugin());
        g = guiOf(*in);
    }
    void TearDown() override {
        in.reset();
        if (x) XCloseDisplay(x);
    }
};

const std::string DOT = "\xC2\xB7";

TEST_F(Inside, StatusLineShowsRateAndIdleAtOnceAndTheLoadTwiceASecond) {
    ASSERT_TRUE(g->create(in->plugin(), "x11", false));
    pl->cpuLoad = 0.012;
    pl->ch[0].factor = 2;
    pl->sampleRate = 48000;
    pl->idle = true;
    in->tickTimers();
    EXPECT_EQ(pl->statusLine, "CPU 1.2 % of one core " + DOT + " 2x internal rate " + DOT +
                                  " 48000 Hz " + DOT + " idle (silent input)");
    pl->ch[0].factor = 1;
    pl->idle = false;
    in->tickTimers();
    EXPECT_EQ(pl->statusLine, "CPU 1.2 % of one core " + DOT + " 1x " + DOT + " 48000 Hz");
    EXPECT_EQ(pl->gui->statusText(), pl->statusLine) << "the editor reads it through its hook";

    pl->cpuLoad = 0.25; // the load alone: renewed on the 15th tick
    for (int i = 0; i < 14; ++i) in->tickTimers();
    EXPECT_EQ(pl->statusLine.substr(0, 8), "CPU 1.2 ");
    in->tickTimers();
    EXPECT_EQ(pl->statusLine.substr(0, 9), "CPU 25.0 ");
    pl->sampleRate = 44100; // a rate change shows at the next tick
    in->tickTimers();
    EXPECT_NE(pl->statusLine.find("44100 Hz"), std::string::npos);
    EXPECT_EQ(statusFormat(1.0, 2, 96000, false),
              "CPU 100.0 % of one core " + DOT + " 2x internal rate " + DOT + " 96000 Hz");
    // The host's bypass shows at the next tick, at the end of the line, and goes again.
    pl->param[16] = 1;
    in->tickTimers();
    EXPECT_EQ(pl->statusLine.substr(pl->statusLine.size() - 24),
              " " + DOT + " bypassed by the host");
    EXPECT_EQ(pl->param[13].load(), 1) << "the faceplate's EQ on is left alone";
    pl->param[16] = 0;
    in->tickTimers();
    EXPECT_EQ(pl->statusLine.find("bypassed"), std::string::npos);
}

TEST_F(Inside, TickSkipsWhileTheEditorLockIsHeldElsewhere) {
    ASSERT_TRUE(g->create(in->plugin(), "x11", false));
    std::atomic<int> stage{0};
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> lock(pl->guiMtx);
        stage = 1;
        while (stage != 2) std::this_thread::yield();
    });
    while (stage != 1) std::this_thread::yield();
    in->tickTimers(); // must return at once, doing nothing
    EXPECT_TRUE(pl->statusLine.empty());
    EXPECT_EQ(pl->statusTicks, 0);
    stage = 2;
    holder.join();
    in->tickTimers();
    EXPECT_FALSE(pl->statusLine.empty());
}

TEST_F(Inside, FaceplateDecodedOncePerEditorAndConnectionClosedWithIt) {
    Window a = hostWindow(x, 1400, 693), b = hostWindow(x, 1400, 693);
    ASSERT_TRUE(embed(*in, a));
    oeqgui::Gui* ed = pl->gui;
    cairo_surface_t* panel = ed->panel.get();
    ASSERT_NE(panel, nullptr);
    const unsigned long first = ed->win.get();
    clap_window w{CLAP_WINDOW_API_X11, {}};
    w.x11 = b;
    ASSERT_TRUE(g->set_parent(in->plugin(), &w));
    EXPECT_EQ(ed->panel.get(), panel) << "not decoded again";
    EXPECT_NE(ed->win.get().id, first);
    EXPECT_EQ(ed->parent, b);
    EXPECT_EQ(ed->scaledPanel, nullptr) << "dropped with the old window";

    EXPECT_EQ(pl->dpy, oeqgui::sharedDisplay());
    const clap_id timer = pl->timerId;
    g->destroy(in->plugin());
    EXPECT_EQ(pl->gui, nullptr);
    EXPECT_EQ(pl->dpy, nullptr);
    EXPECT_EQ(oeqgui::sharedDisplay(), nullptr) << "the last editor closes the connection";
    EXPECT_EQ(pl->timerId, CLAP_INVALID_ID);
    ASSERT_TRUE(g->create(in->plugin(), "x11", false));
    EXPECT_NE(pl->dpy, nullptr);
    EXPECT_EQ(pl->dpy, oeqgui::sharedDisplay());
    EXPECT_NE(pl->timerId, CLAP_INVALID_ID);
    EXPECT_NE(pl->timerId, timer) << "a new registration";
}

TEST_F(Inside, TickAfterDestroyDoesNothing) {
    Window a = hostWindow(x, 1400, 693);
    ASSERT_TRUE(embed(*in, a));
    const clap_id timer = pl->timerId;
    g->destroy(in->plugin());
    // A host that delivers one more tick of a timer it was told to drop.
    in->ext<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT)->on_timer(in->plugin(), timer);
    EXPECT_EQ(pl->gui, nullptr);
    EXPECT_TRUE(pl->statusLine.empty());
}

} // namespace
