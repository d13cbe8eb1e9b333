// The spectrum analyser in a real editor window, through the CLAP ABI of the built
// OrvelEQ.clap: the ANALYSER switch clicked with XTest saves the preference, and the
// sine the host plays shows as a filled peak in its own pixel column at its level,
// read back from the window; switched off, the graph is plain again. At every rate
// and whatever the host's timer period, what is shown is what was played: no window
// of the analyser spans frames the tap lost.
#include "../plugin/fixture.h"
#include "spectrum_pixels.h"
#include "xhost.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

using namespace oeqtest;

namespace {

constexpr double S = 0.7, T = 1400 / 1200.; // scales at the default 1400 px

class AnalyserWindow : public ::testing::Test {
protected:
    Display* x = nullptr;
    Window host = 0;
    std::unique_ptr<oeqhost::Instance> in;
    std::string configDir;

    void SetUp() override {
        char tmpl[] = "/tmp/oeq-analyser-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        configDir = tmpl;
        setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
        x = openHostDisplay();
        ASSERT_NE(x, nullptr);
        host = hostWindow(x, 1400, 693);
        in = makeInstance();
        ASSERT_TRUE(in);
    }
    void TearDown() override {
        in.reset();
        if (x) XCloseDisplay(x);
        std::remove((configDir + "/corvane/ui.conf").c_str());
        rmdir((configDir + "/corvane").c_str());
        rmdir(configDir.c_str());
    }
    std::string prefsFile() {
        std::ifstream f(configDir + "/corvane/ui.conf");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // Is the window pixel at (px, py) the output spectrum's fill?
    bool filled(int px, double py) {
        auto kids = children(x, host);
        if (kids.size() != 1) return false;
        XSync(x, False);
        return spectrumFill(pixelAt(x, kids[0], px, int(std::lround(py))));
    }
};

double levelY(double db) {
    return spectrumY(db);
}
int columnOf(double f) {
    return spectrumColumn(f);
}

TEST_F(AnalyserWindow, SwitchSavesThePreferenceAndThePlayedSineShows) {
    ASSERT_TRUE(embed(*in, host));
    ASSERT_TRUE(in->activate(48000, 1, 512));
    ASSERT_TRUE(in->start());
    oeqhost::Process p({{2}}, {{2}}, 512);
    double phase = 0;
    auto play = [&](int blocks) { // a 1 kHz sine at -6 dBFS in both channels
        for (int b = 0; b < blocks; ++b) {
            for (uint32_t f = 0; f < 512; ++f, phase += 2 * M_PI * 1000 / 48000)
                p.in(0, 0)[f] = p.in(0, 1)[f] = float(0.5 * std::sin(phase));
            in->process(p);
        }
    };
    const int col = columnOf(1000), far = columnOf(250);
    play(20);
    in->tickTimers();
    EXPECT_FALSE(filled(col, levelY(-40))) << "off until the user turns it on";

    click(x, T * 600, 240 * S + T * 16); // the ANALYSER switch
    ASSERT_TRUE(tickUntil(*in, [&] { return prefsFile() == "tips=1\nbands=1\nanalyser=1\n"; }))
        << prefsFile();
    ASSERT_TRUE(tickUntil(*in, [&] {
        play(4);
        return filled(col, levelY(-6) + 3);
    }));
    EXPECT_FALSE(filled(col, levelY(-6) - 5)) << "the peak stands at -6 dBFS";
    EXPECT_TRUE(filled(col, levelY(-50)));
    EXPECT_FALSE(filled(far, levelY(-50))) << "two octaves away the spectrum is low";

    click(x, T * 600, 240 * S + T * 16);
    ASSERT_TRUE(tickUntil(*in, [&] { return prefsFile() == "tips=1\nbands=1\nanalyser=0\n"; }));
    ASSERT_TRUE(tickUntil(*in, [&] {
        play(1);
        return !filled(col, levelY(-40));
    }));
    guiOf(*in)->destroy(in->plugin());
}

// A pure 1 kHz sine at -6 dBFS, played between the ticks of a host timer in portions of
// the timer's period, at each rate: an octave away the spectrum shown stays at or below
// -90 dBFS. The host stalls once for a
// second's worth of frames, more than the tap holds, and the picture stays clean.
TEST_F(AnalyserWindow, APureSineShowsACleanFloorAtEveryRateAndTimerPeriod) {
    mkdir((configDir + "/corvane").c_str(), 0755);
    std::ofstream(configDir + "/corvane/ui.conf") << "tips=0\nbands=1\nanalyser=1\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // read once a second
    const int col = columnOf(1000), below = columnOf(500), above = columnOf(2000);
    auto kids = [&] {
        auto k = children(x, host);
        return k.size() == 1 ? k[0] : Window(0);
    };
    // Pixels of the column from -3 to -88 dBFS that show a spectrum: the output's fill
    // or the input's line.
    auto shown = [&](int column) {
        XSync(x, False);
        XImage* im = XGetImage(x, kids(), column, int(levelY(-3)), 1,
                               unsigned(levelY(-88) - levelY(-3)), AllPlanes, ZPixmap);
        if (!im) return -1;
        int n = 0;
        for (int y = 0; y < im->height; ++y) {
            const unsigned long px = XGetPixel(im, 0, y);
            const int r = int(px >> 16) & 255, g = int(px >> 8) & 255, b = int(px) & 255;
            n += spectrumFill(px) || (r > g + 20 && g > b + 40);
        }
        XDestroyImage(im);
        return n;
    };
    for (double rate : {44100.0, 96000.0, 192000.0, 768000.0}) {
        for (int period : {15, 33, 120, 250}) {
            SCOPED_TRACE(std::to_string(int(rate)) + " Hz, " + std::to_string(period) + " ms");
            in = makeInstance();
            ASSERT_TRUE(embed(*in, host));
            ASSERT_TRUE(in->activate(rate, 1, 512));
            ASSERT_TRUE(in->start());
            oeqhost::Process p({{2}}, {{2}}, 512);
            double phase = 0, owed = 0;
            auto play = [&](double ms) {
                owed += rate * ms / 1000;
                while (owed >= 1) {
                    const uint32_t n = uint32_t(std::min(512.0, owed));
                    p.framesCount = n;
                    for (uint32_t f = 0; f < n; ++f, phase += 2 * M_PI * 1000 / rate)
                        p.in(0, 0)[f] = p.in(0, 1)[f] = float(0.5 * std::sin(phase));
                    phase = std::fmod(phase, 2 * M_PI);
                    in->process(p);
                    owed -= n;
                }
            };
            // A second of sound, a stall of one second, then a second again.
            const int ticks = 1000 / period + 1;
            for (int i = 0; i < ticks; ++i) {
                play(period);
                in->tickTimers();
            }
            play(1000);
            for (int i = 0; i < ticks; ++i) {
                play(period);
                in->tickTimers();
            }
            XSync(x, False);
            EXPECT_TRUE(filled(col, levelY(-12))) << "the sine shows";
            EXPECT_EQ(shown(below), 0) << "an octave below";
            EXPECT_EQ(shown(above), 0) << "an octave above";
            guiOf(*in)->destroy(in->plugin());
            in.reset();
        }
    }
}

} // namespace
