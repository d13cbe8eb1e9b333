// The spectrum analyser on its own: a sine's smoothed peak where and as loud as the
// sine is, at three host rates; the levels' rise and fall; the picture it adds to a
// frame behind the response curves.
#include "editor/analyser.h"
#include "editor/gui.h"
#include "editor/prefs.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using oeqgui::Analyser;

constexpr int WIDTH = 1400;
constexpr double TICK_S = 0.033;

std::vector<float> sine(double freq, double rate, double amp, size_t n, double phase = 0.3) {
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) s[i] = float(amp * std::sin(2 * M_PI * freq * i / rate + phase));
    return s;
}

// The column whose centre frequency lies nearest f (in octaves).
int nearestColumn(const oeqgui::SpectrumColumns& c, double f) {
    int best = 0;
    for (size_t i = 0; i < c.freq.size(); ++i)
        if (std::fabs(std::log(c.freq[i] / f)) < std::fabs(std::log(c.freq[size_t(best)] / f)))
            best = int(i);
    return best;
}

int peakColumn(const std::vector<float>& levels) {
    return int(std::max_element(levels.begin(), levels.end()) - levels.begin());
}

TEST(Analyser, WindowGivesBinsOfThreeHertzAtMost) {
    EXPECT_EQ(Analyser::windowFor(44100), 16384);
    EXPECT_EQ(Analyser::windowFor(48000), 16384);
    EXPECT_EQ(Analyser::windowFor(96000), 32768);
    EXPECT_EQ(Analyser::windowFor(192000), 65536);
    EXPECT_EQ(Analyser::windowFor(1e9), 65536);
}

TEST(Analyser, ColumnsAreTheGraphsPixelColumns) {
    oeqgui::SpectrumColumns c;
    c.layout(1400); // the axis runs from x 58 t to 1182 t, t = 1400 / 1200
    EXPECT_EQ(c.first, 68);
    EXPECT_EQ(int(c.freq.size()), 1378 - 68 + 1); // centres 68.5 to 1378.5
    EXPECT_NEAR(c.freq.front(), 20, 0.2);
    EXPECT_NEAR(c.freq.back(), 20000, 60); // a column is 0.5 % wide
    for (size_t i = 1; i < c.freq.size(); ++i) ASSERT_GT(c.freq[i], c.freq[i - 1]);
    c.layout(0);
    EXPECT_TRUE(c.freq.empty());
}

// A sine at -6 dBFS, anywhere between bins, peaks in the column of its frequency (or
// the next one) at -6 dBFS within 1 dB, in the input and the output alike.
TEST(Analyser, SinePeaksAtItsFrequencyAndLevelAtThreeRates) {
    const double freqs[] = {31.7, 52, 100, 440, 1000, 2345.6, 5000, 12000, 19000};
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        for (double f : freqs) {
            Analyser a;
            a.setRate(rate);
            const std::vector<float> s = sine(f, rate, 0.5, size_t(a.windowSize()) + 1000);
            a.push(s.data(), s.data(), s.size());
            ASSERT_TRUE(a.tick(TICK_S, WIDTH));
            const int want = nearestColumn(a.columns(), f);
            for (const auto* levels : {&a.outLevels(), &a.inLevels()}) {
                const int peak = peakColumn(*levels);
                EXPECT_LE(std::abs(peak - want), 1) << f << " Hz at " << rate << " Hz";
                EXPECT_NEAR((*levels)[size_t(peak)], -6.02, 1.0) << f << " Hz at " << rate;
            }
        }
    }
}

TEST(Analyser, RisesAtOnceAndFallsTwentyDbPerSecond) {
    Analyser a;
    const size_t n = size_t(a.windowSize());
    const std::vector<float> tone = sine(1000, 48000, 0.5, n), quiet(n, 0.f);
    a.push(tone.data(), tone.data(), n);
    a.tick(TICK_S, WIDTH);
    const size_t col = size_t(peakColumn(a.outLevels()));
    const float top = a.outLevels()[col];
    EXPECT_NEAR(top, -6.02, 0.3);

    a.push(quiet.data(), quiet.data(), n); // silence: the levels may only fall
    ASSERT_TRUE(a.tick(0.1, WIDTH));
    EXPECT_NEAR(a.outLevels()[col], top - 2, 1e-3);
    a.push(quiet.data(), quiet.data(), n);
    a.tick(0.5, WIDTH);
    EXPECT_NEAR(a.outLevels()[col], top - 12, 1e-3);

    // Without new samples the levels hold a quarter second, then fall on.
    EXPECT_FALSE(a.tick(0.2, WIDTH));
    EXPECT_NEAR(a.outLevels()[col], top - 12, 1e-3);
    EXPECT_TRUE(a.tick(0.1, WIDTH));
    EXPECT_NEAR(a.outLevels()[col], top - 14, 1e-3);

    a.push(tone.data(), quiet.data(), n); // back at once, in the input only
    a.tick(TICK_S, WIDTH);
    EXPECT_NEAR(a.inLevels()[col], top, 0.01);
    EXPECT_LT(a.outLevels()[col], top - 14);

    for (int i = 0; i < 100; ++i) a.tick(1.0, WIDTH); // everything rests at the floor
    for (float v : a.inLevels()) ASSERT_EQ(v, oeqgui::SPECTRUM_FLOOR_DB);
    EXPECT_FALSE(a.tick(1.0, WIDTH));
}

TEST(Analyser, BadSamplesAndRatesLeaveItWorking) {
    Analyser a;
    a.setRate(-1);
    a.setRate(NAN);
    EXPECT_EQ(a.rate(), 48000);
    std::vector<float> junk(40000, 0.f);
    junk[5] = NAN;
    junk[9] = INFINITY;
    a.push(junk.data(), junk.data(), junk.size()); // older than the window: forgotten
    a.tick(TICK_S, WIDTH);
    for (float v : a.outLevels()) ASSERT_FALSE(std::isnan(v));
    a.setRate(96000); // a new rate starts afresh
    EXPECT_EQ(a.windowSize(), 32768);
    a.tick(TICK_S, 700);
    for (float v : a.outLevels()) ASSERT_EQ(v, oeqgui::SPECTRUM_FLOOR_DB);
}

// One frame at 1400 px with the analyser's picture as the preference says.
std::vector<uint32_t> frame(bool analyserOn, const std::vector<float>* signal) {
    cvw::prefs()[cvw::PREF_ANALYSER] = analyserOn;
    oeqgui::Gui g;
    g.width = WIDTH;
    g.getParam = [](int id) { return id == 13 ? 1.0 : 0.0; };
    g.setParam = [](int, double) {};
    size_t at = 0;
    if (signal)
        g.readTap = [&](bool on, float* in, float* out, size_t max, double& rate, bool&) -> size_t {
            rate = 48000;
            const size_t n = on ? std::min(max, signal->size() - at) : 0;
            std::copy(signal->begin() + long(at), signal->begin() + long(at + n), in);
            std::copy(signal->begin() + long(at), signal->begin() + long(at + n), out);
            at += n;
            return n;
        };
    g.tickAnalyser();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, WIDTH, 693);
    cairo_t* cr = cairo_create(s);
    g.drawTo(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
    const int stride = cairo_image_surface_get_stride(s) / 4;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 693; ++y)
        pixels.insert(pixels.end(), px + y * stride, px + y * stride + WIDTH);
    cairo_surface_destroy(s);
    return pixels;
}

// Window y of a level on the spectrum's scale at 1400 px.
double levelY(double db) {
    const double t = WIDTH / 1200.0;
    return 240 * 0.7 + t * (150 + 36 + -db / 96 * 224);
}

TEST(AnalyserFrame, OffDrawsTodaysFrameAndOnFillsTheSpectrumBehindTheCurves) {
    const std::vector<float> tone = sine(1000, 48000, 0.5, 20000);
    const std::vector<uint32_t> off = frame(false, &tone), none = frame(false, nullptr);
    EXPECT_EQ(off, none) << "with the preference off the frame is as without any analyser";
    const std::vector<uint32_t> on = frame(true, &tone);
    cvw::prefs()[cvw::PREF_ANALYSER] = 0;
    ASSERT_NE(on, off);

    // In the sine's column the fill reaches -6 dBFS; a column an octave away stays dark
    // down to near the floor.
    oeqgui::SpectrumColumns c;
    c.layout(WIDTH);
    const int x = c.first + nearestColumn(c, 1000), far = c.first + nearestColumn(c, 250);
    auto greenish = [&](int px, double y) {
        const uint32_t v = on[size_t(std::lround(y)) * WIDTH + size_t(px)];
        const int r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
        return g > r + 15 && g > b;
    };
    EXPECT_TRUE(greenish(x, levelY(-6) + 3));
    EXPECT_TRUE(greenish(x, levelY(-40)));
    EXPECT_FALSE(greenish(x, levelY(-6) - 4));
    EXPECT_FALSE(greenish(far, levelY(-40)));
}

} // namespace
