// The preferences file. The flags and the time of the last read are process-wide, so
// every case runs in a child process of its own (this test program never touches the
// preferences itself) with its own XDG_CONFIG_HOME and HOME.
#include "editor/gui.h"
#include "editor/prefs.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string tempDir() {
    char dir[] = "/tmp/oeq-prefs-XXXXXX";
    return mkdtemp(dir) ? dir : "";
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A new configuration folder whose corvane/ui.conf holds text (no file for null).
std::string configWith(const char* text) {
    const std::string dir = tempDir();
    mkdir((dir + "/corvane").c_str(), 0755);
    if (text) writeFile(dir + "/corvane/ui.conf", text);
    return dir;
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Runs body in a child process and returns its result (0..255), or -1 when it crashed.
int inChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The flags as tips * 2 + bands.
int flags() {
    const unsigned char* p = cvw::prefs();
    return p[cvw::PREF_TIPS] * 2 + p[cvw::PREF_BANDS];
}

// A child with XDG_CONFIG_HOME at a fresh folder holding ui.conf with text (none when
// text is null); returns the flags it reads.
int flagsFor(const char* text) {
    const std::string dir = configWith(text);
    return inChild([&] {
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        return flags();
    });
}

TEST(Prefs, FileContents) {
    const struct {
        const char* text;
        int expected; // tips * 2 + bands
    } cases[] = {
        {nullptr, 3},                                      // no file: both on
        {"tips=0\nbands=0\n", 0},                          // both off
        {"tips=0\nbands=2\n", 1},                          // non-zero is on
        {"tips=0\nbands =0\ntips=1\n", 1},                 // space before '=' ends the reading
        {"tips=0\nBands=0\n", 1},                          // an upper-case letter ends it
        {"tips=0\nband2=0\nbands=0\n", 1},                 // so does a digit
        {"foo=1\nbands=0\n", 2},                           // other keys are skipped
        {"tips=0\ntips=1\nbands=0\nbands=1", 3},           // the last occurrence wins
        {" \t\ntips= -0 bands=\n+4", 1},                   // white space and signs
        {"bands=99999999999999999999\ntips=0", 1},         // any size of number
        {"abcdefghijklmnopqrstuvwxyzabcdef=1\ntips=0", 3}, // 32 letters: a failed item
        {"abcdefghijklmnopqrstuvwxyzabcde=1\ntips=0", 1},  // 31 letters: a key
        {"tips=x\nbands=0", 3},                            // no number
        {"", 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flagsFor(c.text), c.expected) << (c.text ? c.text : "(no file)");
}

// Something else in ui.conf's place is not read, and never waited for: a FIFO (whose
// open or read would block the host's main thread), a folder, an oversized file.
TEST(Prefs, OnlyARegularFileOfSaneSizeIsRead) {
    const std::string fifo = configWith(nullptr), folder = configWith(nullptr),
                      big = configWith(nullptr);
    ASSERT_EQ(mkfifo((fifo + "/corvane/ui.conf").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((folder + "/corvane/ui.conf").c_str(), 0755), 0);
    writeFile(big + "/corvane/ui.conf", "tips=0\nbands=0\n" + std::string(100000, ' '));
    for (const std::string& dir : {fifo, folder, big}) {
        EXPECT_EQ(inChild([&] {
                      alarm(20); // a blocked read ends the child: -1
                      setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
                      return flags();
                  }),
                  3)
            << dir;
    }
    EXPECT_EQ(flagsFor("tips=0\nbands=0\n"), 0) << "a regular file is read";
}

TEST(Prefs, FolderFromTheEnvironment) {
    const struct {
        const char* xdg;
        const char* home;
        const char* dir;
    } cases[] = {
        {"/x/conf", "/home/u", "/x/conf/corvane"},
        {"", "/home/u", "/home/u/.config/corvane"},
        {nullptr, "/home/u", "/home/u/.config/corvane"},
        {nullptr, "", "/.config/corvane"},
        {nullptr, nullptr, ""},
        {"", nullptr, ""},
    };
    for (const auto& c : cases) {
        const int same = inChild([&] {
            c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
            c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
            return cvw::prefDir() == c.dir ? 0 : 1;
        });
        EXPECT_EQ(same, 0) << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(Prefs, EmptyXdgUsesHome) {
    const std::string home = tempDir();
    ASSERT_EQ(mkdir((home + "/.config").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((home + "/.config/corvane").c_str(), 0755), 0);
    writeFile(home + "/.config/corvane/ui.conf", "tips=1\nbands=0\n");
    EXPECT_EQ(inChild([&] {
                  setenv("XDG_CONFIG_HOME", "", 1);
                  setenv("HOME", home.c_str(), 1);
                  return flags();
              }),
              2);
}

TEST(Prefs, NoFolderReadsAndWritesNothing) {
    const std::string cwd = tempDir();
    EXPECT_EQ(inChild([&] {
                  unsetenv("XDG_CONFIG_HOME");
                  unsetenv("HOME");
                  if (chdir(cwd.c_str()) != 0) return 9;
                  cvw::prefs()[cvw::PREF_BANDS] = 0;
                  cvw::prefSave();
                  // The flag holds in memory; the folder rule gives no file at all.
                  return flags() * 10 + (exists(cwd + "/corvane") || exists("/corvane"));
              }),
              20);
}

TEST(Prefs, ReadAtMostOncePerSecond) {
    const std::string dir = tempDir();
    mkdir((dir + "/corvane").c_str(), 0755);
    const std::string file = dir + "/corvane/ui.conf";
    writeFile(file, "bands=0\n");
    EXPECT_EQ(inChild([&] {
                  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
                  const int first = flags(); // reads: bands off
                  writeFile(file, "bands=1\n");
                  const int soon = flags(); // within the second: not read again
                  usleep(1100 * 1000);
                  const int later = flags(); // read again
                  return first * 100 + soon * 10 + later;
              }),
              2 * 100 + 2 * 10 + 3);
}

TEST(Prefs, SaveWritesTheLinesByRename) {
    const std::string dir = tempDir();
    EXPECT_EQ(inChild([&] {
                  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
                  unsigned char* p = cvw::prefs();
                  p[cvw::PREF_BANDS] = !p[cvw::PREF_BANDS];
                  cvw::prefSave();
                  return 0;
              }),
              0);
    EXPECT_EQ(readFile(dir + "/corvane/ui.conf"), "tips=1\nbands=0\nanalyser=0\n");
    EXPECT_FALSE(exists(dir + "/corvane/ui.conf.tmp"));
}

TEST(Prefs, SaveCreatesTheMissingConfigFolders) {
    const std::string home = tempDir();
    EXPECT_EQ(inChild([&] {
                  umask(0);
                  unsetenv("XDG_CONFIG_HOME");
                  setenv("HOME", home.c_str(), 1);
                  cvw::prefSave();
                  return 0;
              }),
              0);
    struct stat cfg, own;
    ASSERT_EQ(stat((home + "/.config").c_str(), &cfg), 0);
    ASSERT_EQ(stat((home + "/.config/corvane").c_str(), &own), 0);
    EXPECT_EQ(cfg.st_mode & 07777, 0755u);
    EXPECT_EQ(own.st_mode & 07777, 0755u);
    EXPECT_EQ(readFile(home + "/.config/corvane/ui.conf"), "tips=1\nbands=1\nanalyser=0\n");
}

// A frame with the pointer on MID 2 GAIN; with its tip when tipOn and the tips flag say so.
std::string frameWithHover(bool tipOn) {
    oeqgui::Gui g;
    g.width = 1000;
    g.getParam = [](int id) { return id == 13 ? 1.0 : 0.0; };
    g.setParam = [](int, double) {};
    g.hover = 4;
    g.tipOn = tipOn;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1000, 495);
    cairo_t* cr = cairo_create(s);
    g.drawTo(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    std::string pixels(reinterpret_cast<const char*>(cairo_image_surface_get_data(s)),
                       std::size_t(cairo_image_surface_get_stride(s)) * 495);
    cairo_surface_destroy(s);
    return pixels;
}

TEST(Prefs, TipsOffHidesTheTip) {
    const struct {
        const char* text;
        int shown;
    } cases[] = {{nullptr, 1}, {"tips=1\nbands=1\n", 1}, {"tips=0\nbands=1\n", 0}};
    for (const auto& c : cases) {
        const std::string dir = configWith(c.text);
        EXPECT_EQ(inChild([&] {
                      setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
                      return frameWithHover(true) != frameWithHover(false) ? 1 : 0;
                  }),
                  c.shown)
            << (c.text ? c.text : "(no file)");
    }
}

// The analyser preference: off without a file or key (the graph as it always was), read
// and saved with the others.
TEST(Prefs, AnalyserIsOffUnlessTheFileSaysOn) {
    const struct {
        const char* text;
        int on;
    } cases[] = {{nullptr, 0},        {"tips=1\nbands=1\n", 0},  {"analyser=1\n", 1},
                 {"analyser=0\n", 0}, {"analyser=7\ntips=0", 1}, {"Analyser=1\n", 0},
                 {"analyser =1\n", 0}};
    for (const auto& c : cases) {
        const std::string dir = configWith(c.text);
        EXPECT_EQ(inChild([&] {
                      setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
                      return int(cvw::prefs()[cvw::PREF_ANALYSER]);
                  }),
                  c.on)
            << (c.text ? c.text : "(no file)");
    }
    const std::string dir = tempDir();
    EXPECT_EQ(inChild([&] {
                  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
                  cvw::prefs()[cvw::PREF_ANALYSER] = 1;
                  cvw::prefSave();
                  return 0;
              }),
              0);
    EXPECT_EQ(readFile(dir + "/corvane/ui.conf"), "tips=1\nbands=1\nanalyser=1\n");
}

// The strip's "ANALYSER" switch reads ON or OFF as the file says: the frames differ only
// in the switch's caption area (the graph has no samples to show).
TEST(Prefs, AnalyserSwitchShowsThePreference) {
    auto frameFor = [](const char* text) {
        const std::string dir = configWith(text);
        const std::string png = dir + "/frame.png";
        inChild([&] {
            setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
            oeqgui::Gui g;
            g.width = 1200; // lower-panel units are pixels
            g.getParam = [](int id) { return id == 13 ? 1.0 : 0.0; };
            g.setParam = [](int, double) {};
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1200, 594);
            cairo_t* cr = cairo_create(s);
            g.drawTo(cr);
            cairo_destroy(cr);
            cairo_surface_write_to_png(s, png.c_str());
            cairo_surface_destroy(s);
            return 0;
        });
        cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
        std::vector<uint32_t> px;
        const int stride = cairo_image_surface_get_stride(s) / 4;
        const auto* d = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
        for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
            px.insert(px.end(), d + y * stride, d + y * stride + 1200);
        cairo_surface_destroy(s);
        return px;
    };
    const std::vector<uint32_t> off = frameFor("analyser=0\n"), on = frameFor("analyser=1\n");
    ASSERT_EQ(off.size(), on.size());
    ASSERT_EQ(off.size(), 1200u * 594);
    int outside = 0, accent = 0;
    for (size_t i = 0; i < on.size(); ++i) {
        const int x = int(i % 1200), y = int(i / 1200) - 144; // lower-panel point
        const bool inSwitch = x >= 554 && x <= 671 && y >= 5 && y <= 27;
        const bool inGraph = y >= 150;
        if (on[i] != off[i] && !inSwitch && !inGraph) ++outside;
        // "ON" in the accent colour 255, 217, 138.
        const uint32_t v = on[i] & 0xFFFFFF;
        if (inSwitch && ((v >> 16) & 255) > 200 && ((v >> 8) & 255) > 160 && (v & 255) < 160)
            ++accent;
    }
    EXPECT_EQ(outside, 0) << "the switch changes nothing else in the strip or faceplate";
    EXPECT_GT(accent, 20) << "ON in the accent colour";
}

} // namespace
