// The spectrum analyser through the VST3 bridge: with the analyser preference on, the
// view shows the sine the host processes through the component as a filled peak in its
// own pixel column, drawn on the ticks of the host's run loop.
#include "fixture.h"
// After the VST3 headers: Xlib's macros (None, Bool, Status) would clash with them.
#include "../editor/spectrum_pixels.h"
#include "../editor/xhost.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace oeqvsttest;

namespace {

TEST(AnalyserView, ShowsTheProcessedSine) {
    char tmpl[] = "/tmp/oeq-vst3-analyser-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, file = dir + "/corvane/ui.conf";
    mkdir((dir + "/corvane").c_str(), 0755);
    std::ofstream(file) << "analyser=1\n";
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);

    Display* x = oeqtest::openHostDisplay();
    ASSERT_NE(x, nullptr);
    Window host = oeqtest::hostWindow(x, 1400, 693);
    auto p = makePlugin();
    ASSERT_TRUE(p);
    oeqvsthost::Frame frame;
    Steinberg::IPlugView* view = p->controller->createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&frame), Steinberg::kResultTrue);
    ASSERT_EQ(
        view->attached(reinterpret_cast<void*>(host), Steinberg::kPlatformTypeX11EmbedWindowID),
        Steinberg::kResultOk);
    ASSERT_TRUE(p->start(48000, 512));
    oeqvsthost::Block b(2, 2, 512);
    double phase = 0;
    const int col = oeqtest::spectrumColumn(1000);
    const double peakY = oeqtest::spectrumY(-6);
    auto filled = [&](double y) { // window row y of the sine's column
        auto kids = oeqtest::children(x, host);
        XSync(x, False);
        return kids.size() == 1 &&
               oeqtest::spectrumFill(oeqtest::pixelAt(x, kids[0], col, int(std::lround(y))));
    };
    const bool shown = oeqtest::tickUntil(
        [&] {
            for (int k = 0; k < 4; ++k) { // a 1 kHz sine at -6 dBFS
                for (int f = 0; f < 512; ++f, phase += 2 * M_PI * 1000 / 48000)
                    b.in(0)[f] = b.in(1)[f] = float(0.5 * std::sin(phase));
                p->process(b.data());
            }
            frame.tick();
        },
        [&] { return filled(peakY + 3); });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(filled(peakY - 5)) << "the peak stands at -6 dBFS";

    view->removed();
    view->setFrame(nullptr);
    EXPECT_EQ(view->release(), 0u);
    p.reset();
    XCloseDisplay(x);
    std::remove(file.c_str());
    rmdir((dir + "/corvane").c_str());
    rmdir(dir.c_str());
}

} // namespace
