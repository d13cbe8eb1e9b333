// The width the editor opens at, on screens of their own: each case starts a private
// Xvfb with the screen size it needs (a laptop's 1366 x 768, a 4K screen with an Xft.dpi
// resource of 192) and opens the editor of the built OrvelEQ.clap on it through CLAP.
#include "../plugin/fixture.h"

#include <clap/ext/gui.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

#include "editor/fit.h"

using namespace oeqtest;

namespace {

// An Xvfb of the given screen started for one test and stopped with it; DISPLAY names
// it meanwhile. The server picks a free display number itself (-displayfd).
class PrivateServer {
public:
    explicit PrivateServer(const std::string& screen) {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1), dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The display number, written once the server listens (generous for a busy machine).
        std::string number;
        char c;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        while (std::chrono::steady_clock::now() < until) {
            const ssize_t n = read(fds[0], &c, 1);
            if (n == 1 && c != '\n') number += c;
            if ((n == 1 && c == '\n') || n == 0) break;
            if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        close(fds[0]);
        if (number.empty()) return;
        saved_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        dpy_ = XOpenDisplay(nullptr);
    }
    ~PrivateServer() {
        if (dpy_) XCloseDisplay(dpy_);
        if (!saved_.empty()) setenv("DISPLAY", saved_.c_str(), 1);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Display* display() const { return dpy_; }
    // Sets the root window's resource text, as xrdb does.
    void resources(const std::string& text) {
        XChangeProperty(dpy_, DefaultRootWindow(dpy_), XA_RESOURCE_MANAGER, XA_STRING, 8,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                        int(text.size()));
        XSync(dpy_, False);
    }

private:
    pid_t pid_ = -1;
    Display* dpy_ = nullptr;
    std::string saved_;
};

const clap_plugin_gui* guiOf(const oeqhost::Instance& in) {
    return in.ext<clap_plugin_gui>(CLAP_EXT_GUI);
}

// The size a new editor reports after create (and the host's set_scale, when scale > 0),
// with `state` loaded first when not empty.
void openedSize(uint32_t& w, uint32_t& h, const std::string& state = "", double scale = 0) {
    auto in = makeInstance();
    ASSERT_TRUE(in);
    if (!state.empty()) {
        ASSERT_TRUE(in->loadState(state));
    }
    const clap_plugin_gui* g = guiOf(*in);
    ASSERT_TRUE(g->create(in->plugin(), CLAP_WINDOW_API_X11, false));
    if (scale > 0) {
        EXPECT_TRUE(g->set_scale(in->plugin(), scale));
    }
    ASSERT_TRUE(g->get_size(in->plugin(), &w, &h));
    g->destroy(in->plugin());
}

} // namespace

TEST(EditorFit, OpeningWidthRule) {
    EXPECT_EQ(oeqgui::openingWidth(0, 1366, 1), 1229);    // 90 % of a laptop screen
    EXPECT_EQ(oeqgui::openingWidth(0, 1920, 1), 1400);    // the default fits
    EXPECT_EQ(oeqgui::openingWidth(0, 3840, 2), 2600);    // twice the default, at most 2600
    EXPECT_EQ(oeqgui::openingWidth(0, 2560, 1.5), 2100);  // 1.5 times the default
    EXPECT_EQ(oeqgui::openingWidth(900, 1366, 2), 900);   // a saved width is kept
    EXPECT_EQ(oeqgui::openingWidth(2000, 1366, 1), 1229); // unless the screen is narrower
    EXPECT_EQ(oeqgui::openingWidth(0, 640, 1), 700);      // never below 700
    EXPECT_EQ(oeqgui::openingWidth(0, 0, 0.5), 1400);     // no screen known, scale below 1
    EXPECT_EQ(oeqgui::dpiScale("Xft.dpi:\t192\nXft.antialias:\t1\n"), 2.0);
    EXPECT_EQ(oeqgui::dpiScale("Xcursor.size:\t24\nXft.dpi:\t144\n"), 1.5);
    EXPECT_EQ(oeqgui::dpiScale("Xft.dpi:\t120\n"), 1.0); // below 144: as it is
    EXPECT_EQ(oeqgui::dpiScale("Xft.dpi:\tnan\n"), 1.0);
    EXPECT_EQ(oeqgui::dpiScale(""), 1.0);
    EXPECT_EQ(oeqgui::dpiScale(nullptr), 1.0);
}

TEST(EditorFit, ALaptopScreenOpensAtNinetyPercent) {
    PrivateServer server("1366x768x24");
    ASSERT_NE(server.display(), nullptr) << "could not start Xvfb";
    uint32_t w = 0, h = 0;
    openedSize(w, h);
    EXPECT_EQ(w, 1229u);
    EXPECT_EQ(h, 608u);
    // A saved width that fits is kept; a wider one is held to the screen.
    openedSize(w, h, "1000=1000\n");
    EXPECT_EQ(w, 1000u);
    openedSize(w, h, "1000=2000\n");
    EXPECT_EQ(w, 1229u);
    // The host's scale makes it no wider than the screen allows.
    openedSize(w, h, "", 2);
    EXPECT_EQ(w, 1229u);
}

TEST(EditorFit, AHighDensityScreenOpensProportionallyWider) {
    PrivateServer server("3840x2160x24");
    ASSERT_NE(server.display(), nullptr) << "could not start Xvfb";
    uint32_t w = 0, h = 0;
    openedSize(w, h);
    EXPECT_EQ(w, 1400u) << "no Xft.dpi: the default";
    openedSize(w, h, "", 1.5);
    EXPECT_EQ(w, 2100u) << "the host's scale";
    server.resources("Xft.dpi:\t192\n");
    openedSize(w, h);
    EXPECT_EQ(w, 2600u) << "Xft.dpi 192: twice the default, at most 2600";
    openedSize(w, h, "1000=1200\n");
    EXPECT_EQ(w, 1200u) << "a saved width as it was";
}
