// The quotient through a kept reciprocal (dsp/quotient.h) against the division, bit for
// bit, over awkward and random operands across the range its callers allow; and the high
// shelf designed beside gliding bells (where it divides that way) against its own design.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/biquad.h"
#include "dsp/quotient.h"

// The 256-bit vectors below live only in the function built with AVX; the warning that
// such a value is passed differently without AVX concerns no call that exists.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using oeq::Band;

bool haveFma() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

// q[i] = a[i] / d[i] through the reciprocal, four at a time (n a multiple of 4), in a
// build with FMA, as the designs use it.
__attribute__((target("avx2,fma"))) void quotients(const double* a, const double* d, double* q,
                                                   size_t n) {
    for (size_t i = 0; i < n; i += 4) {
        oeq::Quad va, vd, rd;
        std::memcpy(&va, a + i, sizeof va);
        std::memcpy(&vd, d + i, sizeof vd);
        for (int l = 0; l < 4; ++l) rd[l] = 1 / vd[l];
        const oeq::Quad vq = oeq::quotient(va, vd, rd);
        std::memcpy(q + i, &vq, sizeof vq);
    }
}

uint64_t bits(double x) {
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Awkward operands (significands of all ones, one past a power of two, quotients on a
// halfway point's either side, the ends of the allowed range, a zero dividend, equal
// operands), then millions drawn at random over the allowed range: the same bits as '/'.
TEST(Quotient, ThroughTheReciprocalIsTheDivision) {
    if (!haveFma()) GTEST_SKIP() << "this CPU has no FMA: the division is used there";
    const double ones = 2 - std::ldexp(1, -52), past = 1 + std::ldexp(1, -52);
    const double edge[] = {1,
                           3,
                           7,
                           10,
                           0.1,
                           ones,
                           past,
                           1.5,
                           1.25,
                           ones / 2,
                           std::ldexp(1, -400),
                           std::ldexp(1, 400),
                           std::ldexp(ones, 399),
                           std::ldexp(past, -400),
                           std::nextafter(std::sqrt(2.0), 3.0),
                           49.0,
                           1.0 / 49};
    std::vector<double> a, d;
    for (double x : edge)
        for (double y : edge) {
            for (double s : {1.0, -1.0}) {
                a.push_back(s * x), d.push_back(y);
                a.push_back(x), d.push_back(s * y);
            }
        }
    for (double y : edge) {
        a.push_back(0.0), d.push_back(y);
        a.push_back(0.0), d.push_back(-y);
        a.push_back(y), d.push_back(y);
        a.push_back(std::nextafter(y, 0.0)), d.push_back(y);
        a.push_back(std::nextafter(y, 1e300)), d.push_back(y);
    }
    std::mt19937_64 rng(27);
    auto draw = [&rng](int lo, int hi) {
        const double m = 1 + std::ldexp(double(rng() >> 12), -52); // [1, 2), every significand
        const int e = lo + int(rng() % uint64_t(hi - lo));
        return std::ldexp(rng() & 1 ? -m : m, e);
    };
    for (int i = 0; i < (1 << 22); ++i) {
        a.push_back(draw(-399, 400));
        d.push_back(draw(-399, 400));
    }
    // Dividends just off a multiple of the divisor: quotients close to a halfway point.
    for (int i = 0; i < (1 << 20); ++i) {
        const double y = draw(-60, 60), q = draw(-60, 60);
        const double x = q * y;
        a.push_back(i & 1 ? std::nextafter(x, 1e300) : std::nextafter(x, -1e300));
        d.push_back(y);
    }
    while (a.size() % 4) a.push_back(1), d.push_back(1);
    std::vector<double> q(a.size());
    quotients(a.data(), d.data(), q.data(), a.size());
    size_t wrong = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (bits(q[i]) == bits(a[i] / d[i])) continue;
        if (++wrong <= 5)
            ADD_FAILURE() << std::hexfloat << a[i] << " / " << d[i] << ": " << q[i]
                          << " instead of " << a[i] / d[i];
    }
    EXPECT_EQ(wrong, 0u) << "of " << a.size();
}

// A high shelf designed beside four gliding bells gives what its own design gives, bit
// for bit, over its corner frequencies and gains (boosts and cuts up to the knob's ends
// and past them) at the internal rates.
TEST(Quotient, HighShelfBesideBellsGivesItsOwnBits) {
    for (double fs : {88200.0, 96000.0, 192000.0}) {
        oeq::DesignRate rate;
        rate.prepare(fs);
        oeq::DesignShape shapes[4], shelfShape, own;
        oeq::ShapeLanes lanes;
        oeq::Biquad bq[4];
        oeq::Biquad* q[4] = {&bq[0], &bq[1], &bq[2], &bq[3]};
        oeq::DesignShape* sp[4] = {&shapes[0], &shapes[1], &shapes[2], &shapes[3]};
        Band b[4] = {{50, 0.7, 0, oeq::Bell},
                     {400, 1.5, 0, oeq::Bell},
                     {2500, 3, 0, oeq::Bell},
                     {9000, 0.5, 0, oeq::Bell}};
        for (double f = 700; f < 40000; f *= 1.17) {
            for (double g = -30; g <= 30; g += 0.73) {
                for (int k = 0; k < 4; ++k) b[k].gain = g * (0.2 + 0.2 * k);
                const Band shelf{f, 0.7071, g, oeq::HighShelf};
                oeq::Biquad side, alone;
                oeq::designBells(q, b, rate, sp, 4, lanes, &side, &shelf, &shelfShape);
                oeq::design(alone, shelf, rate, own);
                ASSERT_EQ(bits(side.b0), bits(alone.b0)) << fs << " " << f << " Hz " << g;
                ASSERT_EQ(bits(side.b1), bits(alone.b1)) << fs << " " << f << " Hz " << g;
                ASSERT_EQ(bits(side.a1), bits(alone.a1)) << fs << " " << f << " Hz " << g;
                ASSERT_EQ(side.b2, 0.0);
                ASSERT_EQ(side.a2, 0.0);
            }
        }
    }
}

} // namespace
