// The faceplate's printed words: tall enough to read where the editor shows the faceplate
// small, clear of each other, of the engraved rules and of the controls, and present in
// the picture the plugin carries.
#include "tools/faceplate_legends.h"

#include "editor/gui.h"
#include "editor/panel.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace oeqtool {
// For the failure messages.
std::ostream& operator<<(std::ostream& o, const FaceBox& b) {
    return o << "(" << b.x0 << ", " << b.y0 << ") - (" << b.x1 << ", " << b.y1 << ")";
}
} // namespace oeqtool

using namespace oeqtool;
using oeqgui::OEQBTN;
using oeqgui::OEQKNOB;

namespace {

bool forSmallWindows(LegendKind k) {
    return k == LegendKind::KnobCaption || k == LegendKind::Scale || k == LegendKind::Button;
}

// Height in window pixels of a capital of l where the editor is `width` pixels wide.
double capitalPixels(const Legend& l, int width) {
    return capitalHeight(l) * width / 2000.0;
}

bool overlap(const FaceBox& a, const FaceBox& b, double margin) {
    return a.x0 < b.x1 + margin && b.x0 < a.x1 + margin && a.y0 < b.y1 + margin &&
           b.y0 < a.y1 + margin;
}

// Distance from (x, y) to the nearest point of box b (0 inside it).
double distance(const FaceBox& b, double x, double y) {
    const double dx = std::max({b.x0 - x, 0.0, x - b.x1}), dy = std::max({b.y0 - y, 0.0, y - b.y1});
    return std::hypot(dx, dy);
}

TEST(FaceplateLegends, CapitalsLegibleAtTheDefaultAndTheSmallestWidth) {
    const std::vector<Legend> all = faceplateLegends();
    ASSERT_FALSE(all.empty());
    for (const Legend& l : all) {
        SCOPED_TRACE(l.text);
        // Every word at the default 1400 pixels; the control's own words also at 700.
        EXPECT_GE(capitalPixels(l, 1400), 7.0);
        if (forSmallWindows(l.kind)) {
            EXPECT_GE(capitalPixels(l, 700), 4.0);
        }
    }
}

TEST(FaceplateLegends, NameEverySectionControlAndMark) {
    std::multiset<std::string> texts;
    for (const Legend& l : faceplateLegends()) texts.insert(l.text);
    const struct {
        const char* text;
        std::size_t count;
    } expected[] = {{"ORVEL EQ", 1},
                    {"LOW", 1},
                    {"MID 1", 1},
                    {"MID 2", 1},
                    {"MID 3", 1},
                    {"HIGH", 1},
                    {"EQ ON", 1},
                    {"STEREO", 1},
                    {"GAIN", 5},
                    {"Q", 3},
                    {"FREQ", 3},
                    {"FREQ kHz", 2},
                    {"0", 5},
                    {"\u2212", 5},
                    {"+", 5},
                    {"5 oct", 3},
                    {"1/3", 3},
                    {"60", 1},
                    {"100", 1},
                    {"8k", 1},
                    {"12k", 1},
                    {"none = 40 Hz", 1},
                    {"both = 160 Hz", 1},
                    {"none = 20 kHz shelf", 1},
                    {"both = 4 kHz", 1},
                    {"IN", 1},
                    {"Benchline BL340", 1},
                    // The frequency marks: the ends and the middle of each frequency knob.
                    {"20", 1},
                    {"120", 1},
                    {"2k", 1},
                    {".06", 1},
                    {".4", 2},
                    {"7", 1},
                    {".25", 1},
                    {"1.5", 1},
                    {"25", 1}};
    for (const auto& e : expected) EXPECT_EQ(texts.count(e.text), e.count) << e.text;
}

TEST(FaceplateLegends, ClearOfEachOtherTheRulesAndTheControls) {
    const std::vector<Legend> all = faceplateLegends();
    std::vector<FaceBox> ink;
    for (const Legend& l : all) ink.push_back(legendInk(l));
    const std::vector<FaceBox> rules = faceplateRules();
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(all[i].text);
        const FaceBox& b = ink[i];
        ASSERT_LT(b.x0, b.x1);
        // Inside the panel, off its darkened ends and chamfers.
        EXPECT_GE(b.x0, 16) << b;
        EXPECT_LE(b.x1, oeqgui::PANEL_W - 16) << b;
        EXPECT_GE(b.y0, 6) << b;
        EXPECT_LE(b.y1, oeqgui::PANEL_H - 6) << b;
        for (std::size_t j = i + 1; j < all.size(); ++j)
            EXPECT_FALSE(overlap(b, ink[j], 1.5)) << b << " and " << all[j].text << " " << ink[j];
        for (const FaceBox& r : rules) EXPECT_FALSE(overlap(b, r, 2)) << b << " and rule " << r;
        // The knobs with their dot rings (radius r + 8.7), the buttons' wells, the lamp's
        // bezel and the four screws.
        for (const oeqgui::KnobPlace& k : OEQKNOB)
            EXPECT_GT(distance(b, k.x, k.y), k.r + 8.7 + 2) << b << " and knob at " << k.x;
        for (const oeqgui::ButtonPlace& p : OEQBTN) {
            const FaceBox well{p.x - p.w / 2 - 4.5, p.y - p.h / 2 - 4.5, p.x + p.w / 2 + 4.5,
                               p.y + p.h / 2 + 4.5};
            EXPECT_FALSE(overlap(b, well, 2)) << b << " and button at " << p.x;
        }
        EXPECT_GT(distance(b, oeqgui::LAMP_X, oeqgui::LAMP_Y), 12.5 + 2) << b;
        for (double x : {22.0, oeqgui::PANEL_W - 22.0})
            for (double y : {22.0, oeqgui::PANEL_H - 22.0})
                EXPECT_GT(distance(b, x, y), 11.5 + 2) << b << " and screw at " << x << ", " << y;
    }
}

TEST(FaceplateLegends, PaintedInTheEmbeddedPicture) {
    const oeqgui::SurfacePtr panel = oeqgui::decodePanel();
    ASSERT_NE(panel, nullptr);
    const unsigned char* data = cairo_image_surface_get_data(panel.get());
    const int stride = cairo_image_surface_get_stride(panel.get());
    // Light paint on dark metal: the plain metal stays below 100 in luminance, the
    // legends' strokes reach well above 130 even through the JPEG's smoothing.
    auto bright = [&](const FaceBox& b) {
        int n = 0;
        for (int y = int(b.y0); y <= int(b.y1); ++y)
            for (int x = int(b.x0); x <= int(b.x1); ++x) {
                const uint32_t p = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
                n += 0.299 * (p >> 16 & 255) + 0.587 * (p >> 8 & 255) + 0.114 * (p & 255) > 130;
            }
        return n;
    };
    for (const Legend& l : faceplateLegends()) {
        const FaceBox b = legendInk(l);
        const double area = (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1);
        EXPECT_GT(bright(b), std::max(6.0, 0.07 * area)) << l.text;
    }
    // Plain metal below the MID 3 section's left rule stays dark.
    EXPECT_EQ(bright({1104, 200, 1140, 225}), 0);
}

} // namespace
