// The X error trap with real errors from a real server: what it drops, what it passes
// on to the handler installed before it (also for errors read on another thread while
// a guard is open), a handler installed while it is open, and the one connection a
// guard synchronises.
#include "xhost.h"

#include "editor/xtrap.h"

#include <thread>

using namespace oeqtest;

namespace {

// A request that fails: a window id nobody created.
void badRequest(Display* d) {
    XMapWindow(d, Window(0x7ffff0));
}

int otherHandler(Display*, XErrorEvent*) {
    return 0;
}

struct Trap : ::testing::Test {
    Display* plugin = nullptr; // a registered connection
    Display* host = nullptr;   // anyone else's
    void SetUp() override {
        plugin = openHostDisplay();
        host = openHostDisplay();
        ASSERT_TRUE(plugin && host);
        cvx::track(plugin);
        XSetErrorHandler(hostHandler);
        hostErrors().clear();
    }
    void TearDown() override {
        XSetErrorHandler(hostHandler);
        if (plugin) {
            cvx::untrack(plugin);
            XCloseDisplay(plugin);
        }
        if (host) XCloseDisplay(host);
    }
};

TEST_F(Trap, DropsErrorsOnRegisteredConnectionsEvenInFlight) {
    {
        cvx::Guard g(plugin);
        badRequest(plugin);
        XSync(plugin, False);
        badRequest(plugin); // still in flight when the guard closes: synced there
        {
            cvx::Guard nested; // only the outermost acts
        }
        EXPECT_EQ(cvx::depth(), 1);
    }
    EXPECT_EQ(cvx::depth(), 0);
    XSync(plugin, False); // anything left over would reach the host's handler now
    EXPECT_TRUE(hostErrors().empty());
    EXPECT_EQ(XSetErrorHandler(hostHandler), &hostHandler) << "the host's handler is back";
}

TEST_F(Trap, PassesOtherConnectionsErrorsToTheEarlierHandler) {
    {
        cvx::Guard g;
        badRequest(host);
        XSync(host, False);
    }
    ASSERT_EQ(hostErrors().size(), 1u);
    EXPECT_EQ(hostErrors()[0].dpy, host);
    EXPECT_EQ(hostErrors()[0].code, BadWindow);
    // Outside a guard the plugin's handler is not installed at all.
    badRequest(plugin);
    XSync(plugin, False);
    ASSERT_EQ(hostErrors().size(), 2u);
    EXPECT_EQ(hostErrors()[1].dpy, plugin);
}

TEST_F(Trap, AnotherThreadsErrorsReachTheHostWhileAGuardIsOpen) {
    cvx::Guard g(plugin);
    std::thread other([&] { // the host's own thread, reading its own connection
        badRequest(host);
        XSync(host, False);
    });
    other.join();
    ASSERT_EQ(hostErrors().size(), 1u) << "not swallowed";
    EXPECT_EQ(hostErrors()[0].dpy, host);
    {
        // Guards on two threads at once: the outermost in the process acts.
        std::thread nested([&] {
            cvx::Guard inner;
            EXPECT_EQ(cvx::depth(), 2);
        });
        nested.join();
    }
    EXPECT_EQ(cvx::depth(), 1);
    EXPECT_EQ(cvx::prevH(), &hostHandler);
}

TEST_F(Trap, ClosingSynchronisesOnlyItsOwnConnection) {
    Display* second = openHostDisplay();
    ASSERT_NE(second, nullptr);
    cvx::track(second);
    {
        cvx::Guard g(plugin);
        badRequest(second); // in flight on another registered connection
        badRequest(plugin);
    }
    EXPECT_EQ(NextRequest(plugin) - 1, LastKnownRequestProcessed(plugin)) << "synced";
    EXPECT_NE(NextRequest(second) - 1, LastKnownRequestProcessed(second)) << "not touched";
    { cvx::Guard g(second); }
    EXPECT_TRUE(hostErrors().empty());
    cvx::untrack(second);
    XCloseDisplay(second);
}

TEST_F(Trap, KeepsAHandlerInstalledWhileItWasOpen) {
    {
        cvx::Guard g;
        XSetErrorHandler(otherHandler); // the host replaces its handler meanwhile
    }
    EXPECT_EQ(XSetErrorHandler(hostHandler), &otherHandler);
}

TEST_F(Trap, RegistryHoldsEachConnectionOnce) {
    cvx::track(plugin);
    {
        std::lock_guard<std::mutex> lock(cvx::reg().mtx);
        EXPECT_EQ(cvx::reg().displays.count(plugin), 1u);
        EXPECT_EQ(cvx::reg().displays.count(host), 0u);
    }
    cvx::untrack(host); // absent: left alone
}

} // namespace
