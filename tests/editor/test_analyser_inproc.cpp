// The analyser's tap as the editor hosting drives it, with the instance record in
// reach: no tap while the preference is off, the audio thread copying while an editor
// shows the analyser, and nothing copied once the editor is closed.
#include "../plugin/fixture.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "shell/oeqplugin.h"

#include "xhost.h"

using namespace oeqtest;

namespace {

TEST(AnalyserInside, CopiesOnlyWhileAnOpenEditorShowsTheAnalyser) {
    char tmpl[] = "/tmp/oeq-tap-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, file = dir + "/corvane/ui.conf";
    mkdir((dir + "/corvane").c_str(), 0755);
    std::ofstream(file) << "analyser=0\n";
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);

    Display* x = openHostDisplay();
    ASSERT_NE(x, nullptr);
    auto in = makeInstance();
    Plugin* pl = fromClap(in->plugin());
    ASSERT_TRUE(in->activate(48000, 1, 256));
    ASSERT_TRUE(in->start());
    oeqhost::Process p({{2}}, {{2}}, 256);
    uint32_t seed = 5;
    auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            fillNoise(p, &seed);
            in->process(p);
            in->tickTimers();
        }
    };
    Window w = hostWindow(x, 1400, 693);
    ASSERT_TRUE(embed(*in, w));
    run(10);
    EXPECT_EQ(pl->tapRing, nullptr) << "preference off: no tap at all";

    std::ofstream(file) << "analyser=1\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // the file is read once a second
    run(10);
    ASSERT_NE(pl->tapLive.load(), nullptr);
    const uint64_t before = pl->tapRing->published();
    run(10);
    EXPECT_EQ(pl->tapRing->published(), before + 10 * 256);

    guiOf(*in)->destroy(in->plugin());
    EXPECT_EQ(pl->tapLive.load(), nullptr) << "closing the editor stops the copying";
    const uint64_t closed = pl->tapRing->published();
    run(10);
    EXPECT_EQ(pl->tapRing->published(), closed);

    in.reset();
    XCloseDisplay(x);
    std::remove(file.c_str());
    rmdir((dir + "/corvane").c_str());
    rmdir(dir.c_str());
}

} // namespace
