// The editor in the windows and sessions of real hosts, through the CLAP ABI of the
// built OrvelEQ.clap and a real X server: a parent window with a 32-bit ARGB visual, a
// host that closes the editor from inside a call the editor made, many instances
// sharing one X connection, a window far larger than the editor draws, and the memory
// that opening and closing editors leaves behind.
#include "../plugin/fixture.h"
#include "xhost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace oeqtest;

namespace {

constexpr double S = 0.7, T = 1400 / 1200.; // scales at the default 1400 px

// Resident memory of this process in bytes.
long residentBytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// Sockets this process holds open: each X connection is one.
int openSockets() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        char path[300], link[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%s", e->d_name);
        const ssize_t len = readlink(path, link, sizeof link - 1);
        if (len > 0 && std::strncmp(link, "socket:", 7) == 0) ++n;
    }
    closedir(d);
    return n;
}

// A mapped top-level window with the default visual at (x, y), black.
Window plainWindow(Display* d, int x, int y, int w, int h) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d, DefaultScreen(d));
    Window win =
        XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, win);
    XSync(d, False);
    return win;
}

class HostWindows : public ::testing::Test {
protected:
    Display* x = nullptr;
    std::string configDir;

    void SetUp() override {
        char tmpl[] = "/tmp/oeq-hosts-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        configDir = tmpl;
        setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
        x = openHostDisplay();
        ASSERT_NE(x, nullptr);
        XSetErrorHandler(hostHandler);
        hostErrors().clear();
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        std::remove((configDir + "/corvane/ui.conf").c_str());
        rmdir((configDir + "/corvane").c_str());
        rmdir(configDir.c_str());
    }
    void analyserOn() {
        mkdir((configDir + "/corvane").c_str(), 0755);
        std::ofstream(configDir + "/corvane/ui.conf") << "tips=1\nbands=1\nanalyser=1\n";
    }
    void noHostErrors() {
        for (auto& e : hostErrors())
            ADD_FAILURE() << "an X error reached the host's handler: code " << e.code
                          << ", request " << e.request;
    }
    Window editorWindow(Window parent) {
        auto kids = children(x, parent);
        return kids.size() == 1 ? kids[0] : 0;
    }
};

TEST_F(HostWindows, AnArgbParentShowsTheSamePictureAsADefaultOne) {
    const Window plain = hostWindow(x, 1400, 693);
    const Window argb = argbWindow(x, 0, 0, 1400, 693, 0x3050A0);
    ASSERT_NE(argb, 0u) << "the X server offers no 32-bit TrueColor visual";
    std::vector<uint32_t> pictures[2];
    int i = 0;
    for (Window parent : {plain, argb}) {
        XRaiseWindow(x, parent);
        auto in = makeInstance();
        ASSERT_TRUE(embed(*in, parent));
        Window ed = 0;
        ASSERT_TRUE(tickUntil(*in, [&] {
            XSync(x, False);
            ed = editorWindow(parent);
            return ed && pixelAt(x, ed, int(700 * S), int(300 * S)) != 0x3050A0;
        })) << "the editor draws in an ARGB parent";
        XWindowAttributes a;
        ASSERT_TRUE(XGetWindowAttributes(x, ed, &a));
        XWindowAttributes pa;
        ASSERT_TRUE(XGetWindowAttributes(x, parent, &pa));
        EXPECT_EQ(a.depth, pa.depth);
        EXPECT_EQ(a.visual, pa.visual);
        pictures[i++] = grab(x, ed, 1400, 693);
        guiOf(*in)->destroy(in->plugin());
    }
    ASSERT_EQ(pictures[0].size(), pictures[1].size());
    ASSERT_FALSE(pictures[0].empty());
    EXPECT_EQ(oeqtest::pixelsApart(pictures[0], pictures[1], 2), 0u)
        << "pixels that differ between the two parents";
    XDestroyWindow(x, argb);
    noHostErrors();
}

// The host closes the editor (and in one case opens a new one at once) from inside the
// request_flush or the rescan that an edit made in the editor calls, during the
// editor's own tick; the tick ends cleanly (AddressSanitizer watches the rest).
TEST_F(HostWindows, AHostClosesTheEditorFromInsideTheCallsItsEditsMake) {
    const struct {
        const char* what;
        bool inRescan;  // else in request_flush
        bool openAgain; // create, set_parent and show again inside the call
        double px, py;  // what is clicked, window pixels
    } cases[] = {
        {"EQ ON button, in request_flush", false, false, 1772 * S, 166 * S},
        {"range switch, in rescan", true, false, 100 * T, 240 * S + 40 * T},
        {"EQ ON button, in request_flush, reopened", false, true, 1772 * S, 166 * S},
        {"range switch, in rescan, reopened", true, true, 100 * T, 240 * S + 40 * T},
    };
    const Window host = hostWindow(x, 1400, 693);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto in = makeInstance();
        const clap_plugin_gui* g = guiOf(*in);
        ASSERT_TRUE(embed(*in, host));
        in->tickTimers();
        int closed = 0;
        auto closeIt = [&] {
            if (closed++) return;
            g->destroy(in->plugin());
            if (c.openAgain) {
                EXPECT_TRUE(embed(*in, host));
            }
        };
        (c.inRescan ? in->onRescan : in->onFlushRequest) = closeIt;
        XSync(x, False);
        click(x, c.px, c.py);
        ASSERT_TRUE(tickUntil(*in, [&] { return closed > 0; })) << "the edit reached the host";
        in->onRescan = nullptr;
        in->onFlushRequest = nullptr;
        for (int i = 0; i < 3; ++i) in->tickTimers();
        XSync(x, False);
        EXPECT_EQ(children(x, host).size(), c.openAgain ? 1u : 0u);
        if (c.openAgain) {
            EXPECT_EQ(in->timers.size(), 1u);
            g->destroy(in->plugin());
        }
        EXPECT_TRUE(in->timers.empty());
    }
    noHostErrors();
}

// Editors open at once share one connection, each still gets its own input, and
// none is left once the last editor closes, however many instances opened one.
TEST_F(HostWindows, AllEditorsShareOneConnectionClosedWithTheLast) {
    const int base = openSockets();
    ASSERT_GT(base, 0);
    const Window top = plainWindow(x, 0, 0, 1400, 693);
    const Window bottom = plainWindow(x, 0, 720, 1400, 693);
    auto a = makeInstance(), b = makeInstance();
    ASSERT_TRUE(embed(*a, top));
    ASSERT_TRUE(embed(*b, bottom));
    EXPECT_EQ(openSockets(), base + 1) << "two editors, one connection";
    a->tickTimers();
    b->tickTimers();
    // The lamp of the lower editor: its press is read by whichever tick comes first and
    // reaches the lower editor alone.
    const double eqBefore = value(*a, 13);
    XSync(x, False);
    click(x, 1772 * S, 720 + 166 * S);
    ASSERT_TRUE(tickUntil(
        [&] {
            a->tickTimers();
            b->tickTimers();
        },
        [&] { return value(*b, 13) != eqBefore; }));
    EXPECT_EQ(value(*a, 13), eqBefore) << "the upper editor saw nothing";
    guiOf(*a)->destroy(a->plugin());
    EXPECT_EQ(openSockets(), base + 1) << "one editor still open";
    guiOf(*b)->destroy(b->plugin());
    EXPECT_EQ(openSockets(), base) << "the last editor closes the connection";

    // 300 instances each open and close their editor (and stay), then one more opens.
    std::vector<std::unique_ptr<oeqhost::Instance>> many;
    for (int i = 0; i < 300; ++i) {
        many.push_back(makeInstance());
        ASSERT_TRUE(embed(*many.back(), top)) << "editor " << i;
        many.back()->tickTimers();
        EXPECT_LE(openSockets(), base + 1);
        guiOf(*many.back())->destroy(many.back()->plugin());
    }
    EXPECT_EQ(openSockets(), base);
    auto last = makeInstance();
    ASSERT_TRUE(embed(*last, top));
    EXPECT_EQ(openSockets(), base + 1);
    guiOf(*last)->destroy(last->plugin());
    many.clear();
    EXPECT_EQ(openSockets(), base);
    noHostErrors();
}

TEST_F(HostWindows, OpeningAndClosingEditorsLeavesNoMemoryBehind) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's own memory use hides the process's";
#endif
    analyserOn();
    const Window host = hostWindow(x, 1400, 693);
    auto cycle = [&] {
        auto in = makeInstance();
        EXPECT_TRUE(embed(*in, host));
        in->tickTimers();
        guiOf(*in)->destroy(in->plugin());
    };
    for (int i = 0; i < 50; ++i) cycle(); // caches warm
    const long before = residentBytes();
    for (int i = 0; i < 300; ++i) cycle();
    const long grown = residentBytes() - before;
    // Each connection that stranded cairo's glyphs of it cost some 9 kB: 2.8 MB here.
    EXPECT_LT(grown, 1l << 20) << "resident memory grew by " << grown << " bytes";
    noHostErrors();
}

// A host that makes the window 65535 x 32767 pixels (the most X allows each way):
// the editor draws its largest size at the left, the rest plain, with the analyser
// on, and its memory stays bounded.
TEST_F(HostWindows, AWindowOfAnySizeKeepsTheDrawingBounded) {
    analyserOn();
    const Window host = hostWindow(x, 2800, 1600);
    auto in = makeInstance();
    const clap_plugin_gui* g = guiOf(*in);
    ASSERT_TRUE(embed(*in, host));
    in->tickTimers();
    const long before = residentBytes();
    ASSERT_TRUE(g->set_size(in->plugin(), 65535, 32767));
    for (int i = 0; i < 5; ++i) in->tickTimers();
    const long grown = residentBytes() - before;
    EXPECT_LT(grown, 120l << 20) << "resident memory grew by " << grown << " bytes";
    XSync(x, False);
    const Window ed = editorWindow(host);
    ASSERT_NE(ed, 0u);
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(x, ed, &a));
    EXPECT_EQ(a.width, 65535);
    EXPECT_EQ(a.height, 32767);
    const double s = 2600 / 2000.0;
    ASSERT_TRUE(tickUntil(*in, [&] {
        return ((pixelAt(x, ed, int(1772 * s), int(104 * s)) >> 8) & 0xFF) > 200;
    })) << "the lamp, lit, at the 2600 px drawing's place";
    EXPECT_EQ(pixelsNot(x, ed, 2600, 0, 200, 1000, 0x0A0A0A), 0) << "plain beyond the drawing";
    EXPECT_EQ(pixelsNot(x, ed, 0, 1300, 2600, 200, 0x0A0A0A), 0) << "plain below it";
    uint32_t w = 0, h = 0;
    g->get_size(in->plugin(), &w, &h);
    EXPECT_EQ(w, 65535u);
    std::string state;
    ASSERT_TRUE(in->saveState(&state));
    EXPECT_NE(state.find("\n1000=2600\n"), std::string::npos) << "saved within range: " << state;
    g->destroy(in->plugin());
    noHostErrors();
}

} // namespace
