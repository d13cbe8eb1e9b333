// Locale-independent number text: the same digits as printf and the same reading
// as strtod in the C locale.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "params/numtext.h"

TEST(NumText, SeventeenDigitsAsPrintf) {
    // Setting the C locale makes snprintf, the reference, print a dot as the decimal point.
    std::setlocale(LC_NUMERIC, "C");
    uint64_t bits = 0x9E3779B97F4A7C15ull;
    char ours[40], ref[40];
    auto check = [&](double v) {
        numtext::formatG17(v, ours, sizeof ours);
        std::snprintf(ref, sizeof ref, "%.17g", v);
        ASSERT_STREQ(ours, ref);
    };
    for (int i = 0; i < 20000; ++i) {
        // One step of a 64-bit linear congruential generator, with unsigned wraparound. Its bit
        // patterns, read as doubles, cover the whole exponent range; non-finite patterns are
        // skipped.
        bits = bits * 6364136223846793005ull + 1442695040888963407ull;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v)) check(v);
        // bits >> 40 keeps 24 bits, so this value is a non-negative multiple of 1/1024 below 2^24
        // / 1024 = 16384.
        check(double(int64_t(bits >> 40)) / 1024); // ordinary knob-like values
    }
    for (double v : {0.0, -0.0, 0.1, 5.0, -24.0, 1e-5, 1e17, 1e16, 123456789012345678.0,
                     std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max()})
        check(v);
}

TEST(NumText, FixedAsPrintf) {
    char ours[64], ref[64];
    // Each value is formatted with 0, 1 and 2 decimals, both with a forced sign (%+) and without.
    for (double v : {0.0, -0.0, 0.05, 0.15, 0.25, -6.25, 2.675, 999.5, 1533.25, -0.04, 24.0}) {
        for (int d : {0, 1, 2}) {
            numtext::formatFixed(v, d, true, ours, sizeof ours);
            std::snprintf(ref, sizeof ref, "%+.*f", d, v);
            EXPECT_STREQ(ours, ref);
            numtext::formatFixed(v, d, false, ours, sizeof ours);
            std::snprintf(ref, sizeof ref, "%.*f", d, v);
            EXPECT_STREQ(ours, ref);
        }
    }
}

TEST(NumText, ReadsAsStrtod) {
    // The inputs cover empty text, leading space, trailing text, overflow, underflow, NaN and
    // infinity spellings, hex, a bare dot, a lone sign and a comma. The end pointer must match
    // strtod's exactly.
    for (const char* s : {"", "  -6.5x", "+2e1", "1e999", "-1e-999", "nan", "-inf", "INFINITY",
                          "0x1p-3", ".5", "5.", "e5", "-", "\t\n 7", "1,5", "3=4", "  + 3"}) {
        const char* end = nullptr;
        char* refEnd = nullptr;
        double ours = numtext::parseDouble(s, &end);
        double ref = std::strtod(s, &refEnd);
        EXPECT_EQ(end, refEnd) << s;
        // NaN never compares equal to itself, so it is checked with isnan instead.
        if (std::isnan(ref))
            EXPECT_TRUE(std::isnan(ours)) << s;
        else
            EXPECT_EQ(ours, ref) << s;
    }
}
