// The spectrum analyser in a real editor window, through the CLAP ABI of the built
// OrvelEQ.clap: the ANALYSER switch clicked with XTest saves the preference, and the
// sine the host plays shows as a filled peak in its own pixel column at its level,
// read back from the window; switched off, the graph is plain again.
#include "../plugin/fixture.h"
#include "spectrum_pixels.h"
#include "xhost.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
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

} // namespace
