// The editor object owns its window and surfaces: its destructor and closeWindow take
// the window off the server, re-opening replaces it, and a window the server already
// destroyed is forgotten without a request.
#include "xhost.h"

#include "editor/gui.h"

#include <algorithm>

using namespace oeqtest;

namespace {

bool hasChild(Display* d, Window parent, unsigned long w) {
    const std::vector<Window> c = children(d, parent);
    return std::find(c.begin(), c.end(), Window(w)) != c.end();
}

TEST(WindowOwner, ReleasedByTheObjectAndOnReopening) {
    Display* d = openHostDisplay();
    ASSERT_NE(d, nullptr);
    const Window parent = hostWindow(d, 700, 347);
    unsigned long first = 0;
    {
        oeqgui::Gui g;
        g.openWindow(d, parent, 700, 347);
        first = g.win.get();
        ASSERT_NE(g.surface, nullptr);
        XSync(d, False);
        EXPECT_TRUE(hasChild(d, parent, first));
        g.openWindow(d, parent, 800, 396); // re-parenting: the old window goes
        XSync(d, False);
        EXPECT_FALSE(hasChild(d, parent, first));
        first = g.win.get();
        EXPECT_TRUE(hasChild(d, parent, first));
        EXPECT_EQ(g.width, 800);
    }
    XSync(d, False);
    EXPECT_FALSE(hasChild(d, parent, first)) << "the destructor took the window away";
    XDestroyWindow(d, parent);
    XCloseDisplay(d);
}

TEST(WindowOwner, LostWindowIsForgottenWithoutARequest) {
    Display* d = openHostDisplay();
    ASSERT_NE(d, nullptr);
    const Window parent = hostWindow(d, 700, 347);
    XSetErrorHandler(hostHandler);
    hostErrors().clear();
    {
        oeqgui::Gui g;
        g.openWindow(d, parent, 700, 347);
        XDestroyWindow(d, parent); // the host's window goes, and ours with it
        XSync(d, False);
        g.loseWindow();
        EXPECT_FALSE(g.win);
        EXPECT_EQ(g.surface, nullptr);
    }
    XSync(d, False);
    EXPECT_TRUE(hostErrors().empty()) << "no request against the destroyed window";
    XCloseDisplay(d);
}

} // namespace
