// The embedded faceplate: format, size, and the controls where the editor draws over them.
#include "editor/gui.h"
#include "editor/panel.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace oeqgui;

namespace {

// Hue in degrees (0..360) and saturation (0..1) of an 8-bit colour.
void hueSat(int r, int g, int b, double& hue, double& sat) {
    // Saturation is the spread over the largest channel; black (all zero) gets 0 so nothing is
    // divided by zero.
    const int mx = std::max({r, g, b}), mn = std::min({r, g, b});
    sat = mx ? double(mx - mn) / mx : 0;
    // Greys have no hue; returning here also keeps d below from being zero.
    if (mx == mn) {
        hue = 0;
        return;
    }
    const double d = mx - mn;
    // HSV sector formulas; adding 6 before fmod folds negative values into 0..360. Example: (255,
    // 0, 128) gives d 255, (0-128)/255+6 = 5.498, hue 329.9.
    if (mx == r)
        hue = 60 * std::fmod((g - b) / d + 6, 6);
    else if (mx == g)
        hue = 60 * ((b - r) / d + 2);
    else
        hue = 60 * ((r - g) / d + 4);
}

// The panel is decoded once per suite and shared by every test, then destroyed after the last one.
struct Panel : ::testing::Test {
    static cairo_surface_t* panel;
    static void SetUpTestSuite() { panel = decodePanel().release(); }
    static void TearDownTestSuite() { cairo_surface_destroy(panel); }
    // Coordinates are truncated to whole pixels; the row is found by stride, and the RGB24 word
    // holds red in bits 16..23, green in 8..15 and blue in 0..7.
    static void pixel(double x, double y, int& r, int& g, int& b) {
        const unsigned char* d = cairo_image_surface_get_data(panel);
        const uint32_t p = reinterpret_cast<const uint32_t*>(
            d + std::size_t(y) * cairo_image_surface_get_stride(panel))[int(x)];
        r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    }
};
cairo_surface_t* Panel::panel = nullptr;

TEST_F(Panel, IsABaselineJpegOf2000x240WithThreeComponents) {
    const unsigned char* j = OEQPANEL_JPG;
    ASSERT_GT(OEQPANEL_JPG_SIZE, 4u);
    EXPECT_TRUE(j[0] == 0xFF && j[1] == 0xD8);
    // Walk the marker segments up to the frame header: SOF0 (baseline), not SOF2.
    std::size_t i = 2;
    int sof = -1;
    // Each segment's big-endian length counts its own two length bytes, so the next marker is at i
    // + 2 + length; the walk stops at the first frame header.
    while (i + 4 < OEQPANEL_JPG_SIZE && sof < 0) {
        ASSERT_EQ(j[i], 0xFF);
        const int m = j[i + 1];
        // C4, C8 and CC share the C0..CF range but are not frame headers, so they are skipped.
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) sof = m;
        i += 2 + (j[i + 2] << 8 | j[i + 3]);
    }
    EXPECT_EQ(sof, 0xC0);
    int w = 0, h = 0, comp = 0;
    ASSERT_TRUE(stbi_info_from_memory(OEQPANEL_JPG, int(OEQPANEL_JPG_SIZE), &w, &h, &comp));
    EXPECT_EQ(w, 2000);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(comp, 3);

    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(cairo_image_surface_get_format(panel), CAIRO_FORMAT_RGB24);
    EXPECT_EQ(cairo_image_surface_get_width(panel), 2000);
    EXPECT_EQ(cairo_image_surface_get_height(panel), 240);
}

TEST_F(Panel, KnobCapsInTheirBandColours) {
    // Orange, green, blue, violet, yellow for low, mid 1, mid 2, mid 3, high.
    const double bandHue[5] = {25, 128, 215, 268, 48};
    for (int k = 0; k < KNOBS; ++k) {
        // Knob 0 is low, knob 10 high, and knobs 1..9 go to the mids in threes: knob 4 gives 1 +
        // 3/3 = 2, mid 2.
        const int band = k == 0 ? 0 : k == 10 ? 4 : 1 + (k - 1) / 3;
        int r, g, b;
        pixel(OEQKNOB[k].x, OEQKNOB[k].y, r, g, b);
        double hue, sat;
        hueSat(r, g, b, hue, sat);
        // remainder gives the signed difference in -180..180, so a hue of 350 against 25 is 35
        // off, not 325.
        const double off = std::abs(std::remainder(hue - bandHue[band], 360.0));
        EXPECT_LT(off, 20) << "knob " << k << " hue " << hue;
        EXPECT_GT(sat, 0.35) << "knob " << k;
    }
}

TEST_F(Panel, ReleasedButtonsAreLightGreyAndTheLampIsDark) {
    for (int i = 0; i < BUTTONS; ++i) {
        int r, g, b;
        pixel(OEQBTN[i].x, OEQBTN[i].y, r, g, b);
        // Light grey: every channel above 150 and the channels within 20 of each other.
        EXPECT_GT(std::min({r, g, b}), 150) << "button " << i;
        EXPECT_LT(std::max({r, g, b}) - std::min({r, g, b}), 20) << "button " << i;
    }
    int r, g, b;
    pixel(LAMP_X, LAMP_Y, r, g, b);
    EXPECT_LT(std::max({r, g, b}), 90);
}

#ifdef OEQ_FACEPLATE_TOOL
TEST(PanelGenerator, RegenerationGivesTheCommittedPicture) {
    char dir[] = "/tmp/oeq-face-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string out = std::string(dir) + "/faceplate.jpg";
    // A zero result means the generator ran and exited with success.
    ASSERT_EQ(std::system((std::string(OEQ_FACEPLATE_TOOL) + " " + out).c_str()), 0);
    auto bytes = [](const std::string& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    EXPECT_TRUE(bytes(out) == bytes(OEQ_FACEPLATE_JPG))
        << "the generator's picture differs from editor/assets/faceplate.jpg: regenerate it";
    std::remove(out.c_str());
    rmdir(dir);
}
#endif

} // namespace
