// The response curves for the editor's graph.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/curves.h"
#include "fixture.h"
#include "params/hooks.h"
#include "params/instance.h"

using namespace oeqtest;

namespace {
// Each test gets a fresh instance and its Plugin; cur and flat are output vectors that curves
// fills.
struct Curves : ::testing::Test {
    void SetUp() override {
        in = makeInstance();
        pl = fromClap(in->plugin());
    }
    std::vector<double> cur, flat;
    std::unique_ptr<oeqhost::Instance> in;
    Plugin* pl = nullptr;
};
} // namespace

// The grid has 53 points per decade, so points 0, 53, 106 and 159 land on 20 Hz, 200 Hz, 2 kHz and
// 20 kHz.
TEST(CurveGrid, LogarithmicFrom20HzTo20kHz) {
    EXPECT_DOUBLE_EQ(oeq::curveFreq(0), 20);
    EXPECT_NEAR(oeq::curveFreq(53), 200, 1e-9);
    EXPECT_NEAR(oeq::curveFreq(106), 2000, 1e-9);
    EXPECT_NEAR(oeq::curveFreq(159), 20000, 1e-9);
}

TEST_F(Curves, SizesAndTheFlatLine) {
    // The vectors start empty, shorter or longer than 160 and filled with 3.0, so curves must
    // resize and overwrite them, not append.
    for (size_t before : {size_t(0), size_t(7), size_t(500)}) {
        cur.assign(before, 3.0);
        flat.assign(before, 3.0);
        curves(pl, cur, flat);
        ASSERT_EQ(cur.size(), 160u);
        ASSERT_EQ(flat, std::vector<double>(160, 0.0));
        for (double v : cur) EXPECT_NEAR(v, 0, 1e-12);
    }
}

TEST_F(Curves, EqOffIsFlatWhateverTheKnobs) {
    for (int id : {0, 2, 5, 8, 11}) setParam(pl, id, 5);
    setParam(pl, 13, 0.5); // 0.5 acts as off
    curves(pl, cur, flat);
    EXPECT_EQ(cur, std::vector<double>(160, 0.0));
}

TEST_F(Curves, LowBellPeaksAtItsFrequency) {
    setParam(pl, 0, 5); // +12 dB at the default range, 40 Hz
    curves(pl, cur, flat);
    // Point 16 is 20·10^(16/53) ≈ 40.1 Hz, the grid point nearest the 40 Hz bell.
    int peak = int(std::max_element(cur.begin(), cur.end()) - cur.begin());
    EXPECT_EQ(peak, 16);
    EXPECT_NEAR(cur[16], 12.000, 5e-4);
    EXPECT_NEAR(cur[0], 11.10, 5e-3);
}

TEST_F(Curves, HighShelfIsHalfItsGainAtTheCorner) {
    setParam(pl, 11, 5);
    curves(pl, cur, flat);
    // Point 159 is exactly 20 kHz, the shelf's corner.
    EXPECT_NEAR(cur[159], 6.000, 1e-9);
}

TEST_F(Curves, CutMirrorsBoost) {
    // Each row gives a gain, then values for ids 3, 6, 9 and for ids 4, 7, 10.
    const double knobs[][3] = {{2, 4.5, 3}, {-1, 7, 1}, {5, 0, 10}};
    std::vector<double> boost, cut, f2;
    for (int id : {1, 12}) setParam(pl, id, 2);
    for (const auto& k : knobs) {
        for (int m = 0; m < 3; ++m) {
            setParam(pl, 3 + 3 * m, k[1]);
            setParam(pl, 4 + 3 * m, k[2]);
        }
        for (int id : {0, 2, 5, 8, 11}) setParam(pl, id, k[0]);
        curves(pl, boost, f2);
        for (int id : {0, 2, 5, 8, 11}) setParam(pl, id, -k[0]);
        curves(pl, cut, f2);
        // Negating every gain must negate the whole curve, point by point.
        for (int i = 0; i < 160; ++i) ASSERT_NEAR(boost[i], -cut[i], 1e-9) << i;
    }
}
