// Filter design, read off each section's own magnitude response: the published
// examples, boost/cut reciprocity, the check-point rule, the pole branches, and how
// closely the digital sections follow their analogue prototypes up to 20 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "dsp/biquad.h"
#include "tests/dsp/response.h"
#include "tests/reference/reference.h"

namespace {

using oeq::Band;
using oeqtest::sectionDb;

oeq::Biquad designed(const Band& b, double fs) {
    oeq::Biquad bq;
    oeq::design(bq, b, fs);
    return bq;
}

TEST(Design, PublishedExamplesAt96k) {
    const double fs = 96000;
    oeq::Biquad bell = designed({1000, 0.8877, 12, oeq::Bell}, fs);
    EXPECT_NEAR(sectionDb(bell, 0, fs), 0.0, 0.0005);
    EXPECT_NEAR(sectionDb(bell, 1000, fs), 12.0, 0.0005);
    oeq::Biquad cut = designed({1000, 0.8877, -12, oeq::Bell}, fs);
    EXPECT_NEAR(sectionDb(cut, 1000, fs), -12.0, 0.0005);
    EXPECT_NEAR(sectionDb(cut, 0, fs), 0.0, 0.0005);
    oeq::Biquad hs = designed({20000, 1.0, 12, oeq::HighShelf}, fs);
    EXPECT_NEAR(sectionDb(hs, 0, fs), 0.0, 1e-9);
    EXPECT_NEAR(sectionDb(hs, 20000, fs), 6.0, 0.05);
    EXPECT_EQ(hs.b2, 0.0);
    EXPECT_EQ(hs.a2, 0.0);
    oeq::Biquad ls = designed({100, 1.0, 6, oeq::LowShelf}, fs);
    EXPECT_NEAR(sectionDb(ls, 0, fs), 6.0, 1e-9);
    EXPECT_NEAR(sectionDb(ls, 100, fs), 3.0, 0.01);
    // A narrow bell high up: the least-squares numerator wins and misses f0 slightly.
    oeq::Biquad narrow = designed({15000, 4.3185, 12, oeq::Bell}, fs);
    EXPECT_NEAR(sectionDb(narrow, 15000, fs), 11.996, 0.002);
}

TEST(Design, ZeroGainGivesUnitResponseAndShelfIdentityBelowThreshold) {
    for (double fs : {88200.0, 96000.0, 192000.0}) {
        for (double f0 : {40.0, 1000.0, 12000.0}) {
            oeq::Biquad b = designed({f0, 0.5, 0, oeq::Bell}, fs);
            for (double f = 10; f < fs / 2; f *= 1.3) EXPECT_NEAR(sectionDb(b, f, fs), 0, 1e-9);
        }
        for (int kind : {oeq::LowShelf, oeq::HighShelf}) {
            for (double g : {0.0, 0.0001, -0.0001}) {
                oeq::Biquad s;
                s.a1 = 0.3; // must be overwritten
                oeq::design(s, {1000, 1, g, kind}, fs);
                EXPECT_EQ(s.b0, 1.0);
                EXPECT_EQ(s.b1, 0.0);
                EXPECT_EQ(s.b2, 0.0);
                EXPECT_EQ(s.a1, 0.0);
                EXPECT_EQ(s.a2, 0.0);
            }
            EXPECT_NE(designed({1000, 1, 0.0002, kind}, fs).b1, 0.0);
        }
    }
}

TEST(Design, DesignLeavesStateAlone) {
    oeq::Biquad b;
    b.x1 = 1, b.x2 = 2, b.y1 = 3, b.y2 = 4;
    oeq::design(b, {500, 2, 6, oeq::Bell}, 96000);
    EXPECT_EQ(b.x1, 1);
    EXPECT_EQ(b.x2, 2);
    EXPECT_EQ(b.y1, 3);
    EXPECT_EQ(b.y2, 4);
}

TEST(Design, BoostAndCutAreReciprocalAndBellsHaveUnitDc) {
    for (double fs : {88200.0, 96000.0, 192000.0}) {
        for (int kind : {oeq::Bell, oeq::LowShelf, oeq::HighShelf}) {
            for (double f0 : {20.0, 160.0, 1533.25, 8000.0, 20000.0, 25000.0}) {
                for (double q : {0.1824791693, 1.0 / 3, 4.318473046}) {
                    for (double g : {0.3, 6.0, 20.0}) {
                        oeq::Biquad up = designed({f0, q, g, kind}, fs);
                        oeq::Biquad dn = designed({f0, q, -g, kind}, fs);
                        for (double f = 0; f < fs / 2; f += fs / 97) {
                            EXPECT_NEAR(sectionDb(up, f, fs) + sectionDb(dn, f, fs), 0, 1e-7)
                                << kind << " " << f0 << " " << q << " " << g << " at " << f;
                        }
                        if (kind == oeq::Bell) {
                            EXPECT_NEAR(sectionDb(up, 0, fs), 0, 1e-7);
                        }
                    }
                }
            }
        }
    }
}

TEST(Design, CheckPointsStopAtPointFourFiveOfTheRate) {
    EXPECT_EQ(oeq::checkPoints(44100), 15);
    EXPECT_EQ(oeq::checkPoints(48000), 15);
    EXPECT_EQ(oeq::checkPoints(88200), 16);
    EXPECT_EQ(oeq::checkPoints(96000), 16);
    EXPECT_EQ(oeq::checkPoints(192000), 16);
    EXPECT_EQ(oeq::checkPoints(40), 0); // 20 Hz is above 18 Hz: no check point at all
}

// A band the rate cannot hold is designed at 0.45 of the rate, just below the Nyquist
// frequency, through both entry points: the same coefficients as a band there, poles
// inside the unit circle, unit gain at DC for a bell, nowhere more than 1 dB beyond the
// band's gain. Below that limit nothing changes.
TEST(Design, BandsAboveTheTopAreDesignedAtPointFourFiveOfTheRate) {
    for (double fs : {2000.0, 2469.1356, 24691.356, 44100.0}) {
        oeq::DesignRate rate;
        rate.prepare(fs);
        for (int kind : {oeq::Bell, oeq::LowShelf, oeq::HighShelf}) {
            for (double f0 : {0.45 * fs, 0.5 * fs, 0.9 * fs, fs, 7000.0, 20000.0, 25000.0}) {
                if (f0 < 0.45 * fs) continue;
                for (double q : {0.1824791693, 1.0 / 3, 4.318473046}) {
                    for (double g : {-20.0, 0.0, 20.0}) {
                        const Band band{f0, q, g, kind}, top{0.45 * fs, q, g, kind};
                        oeq::Biquad a = designed(band, fs), b = designed(top, fs), c;
                        oeq::design(c, band, rate);
                        EXPECT_TRUE(a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 &&
                                    a.a2 == b.a2)
                            << fs << " " << kind << " " << f0 << " " << q << " " << g;
                        oeq::Biquad d;
                        oeq::design(d, top, rate);
                        EXPECT_TRUE(c.b0 == d.b0 && c.b1 == d.b1 && c.a1 == d.a1 && c.a2 == d.a2);
                        // Stable: |a2| < 1 and |a1| < 1 + a2.
                        EXPECT_LT(std::fabs(a.a2), 1.0);
                        EXPECT_LT(std::fabs(a.a1), 1 + a.a2);
                        if (kind == oeq::Bell) {
                            EXPECT_NEAR(sectionDb(a, 0, fs), 0, 1e-6) << fs << " " << f0;
                        }
                        for (double f = 0; f < fs / 2; f += fs / 97)
                            ASSERT_LE(std::fabs(sectionDb(a, f, fs)), 21.0)
                                << fs << " " << kind << " " << f0 << " " << q << " " << g;
                    }
                }
            }
        }
    }
    // Below the top the design is the band's own.
    const oeq::Biquad own = designed({0.44 * 2000, 1, 12, oeq::Bell}, 2000);
    const oeq::Biquad top = designed({0.45 * 2000, 1, 12, oeq::Bell}, 2000);
    EXPECT_NE(own.a1, top.a1);
}

TEST(Design, PolesTakeTheCoshBranchBelowQHalf) {
    const double fs = 96000, f0 = 1000, w0 = 6.283185307179586 * f0 / fs;
    for (double q : {0.1824791693, 1.0 / 3, 0.5, 0.8877, 4.318473046}) {
        const double zeta = 1 / (2 * q), D = std::exp(-zeta * w0);
        const double a1 = q < 0.5 ? -2 * D * std::cosh(w0 * std::sqrt(zeta * zeta - 1))
                                  : -2 * D * std::cos(w0 * std::sqrt(1 - zeta * zeta));
        oeq::Biquad b = designed({f0, q, 6, oeq::Bell}, fs);
        EXPECT_NEAR(b.a1, a1, 1e-15) << q;
        EXPECT_NEAR(b.a2, D * D, 1e-15) << q;
        if (q == 0.5) {
            EXPECT_NEAR(b.a1, -2 * D, 1e-15);
        }
        // Below Q 1/2 the poles are real: the discriminant of z^2 + a1 z + a2 is positive.
        EXPECT_EQ(b.a1 * b.a1 - 4 * b.a2 > 0, q < 0.5) << q;
    }
}

// The bands of the deviation tables: every kind, 20 Hz to 25 kHz, the Q extremes, gains
// up to +/-20 dB.
std::vector<Band> bandTable() {
    std::vector<Band> out;
    const double qs[] = {0.1824791693, 1.0 / 3, 0.5, 0.8877, 2.0, 4.318473046};
    const double gs[] = {-20, -12, -3, -0.5, 0.25, 1, 6, 12, 20};
    for (int i = 0; i <= 24; ++i) {
        const double f0 = 20 * std::pow(1250.0, i / 24.0);
        for (double g : gs) {
            for (double q : qs) out.push_back({f0, q, g, oeq::Bell});
            out.push_back({f0, 1, g, oeq::LowShelf});
            out.push_back({f0, 1, g, oeq::HighShelf});
        }
    }
    return out;
}

// Worst |digital - analogue| in dB up to 20 kHz over the band table, per host rate (the
// sections run at twice the host rate below 80 kHz) and per kind. Printed for the record;
// the bounds are the measured figures with a little headroom. Bells and the high shelf
// stay within hundredths of a dB; the pole-zero-matched low shelf is worst, with its
// corner above 20 kHz, where the section's Nyquist limit is close.
TEST(Design, FollowsThePrototypeUpTo20k) {
    struct Rate {
        double host, bound[3]; // Bell, LowShelf, HighShelf
    } rates[] = {{44100, {0.02, 0.55, 0.015}},
                 {48000, {0.015, 0.45, 0.01}},
                 {88200, {0.02, 0.55, 0.015}},
                 {96000, {0.015, 0.45, 0.01}},
                 {192000, {0.001, 0.05, 0.001}}};
    const char* kindName[3] = {"bell", "low shelf", "high shelf"};
    const std::vector<Band> table = bandTable();
    for (const Rate& r : rates) {
        const double fs = r.host < 80000 ? 2 * r.host : r.host;
        double worst[3] = {0, 0, 0};
        Band worstBand[3] = {};
        double worstF[3] = {0, 0, 0};
        for (const Band& b : table) {
            oeq::Biquad bq = designed(b, fs);
            for (int i = 0; i <= 120; ++i) {
                const double f = 20 * std::pow(1000.0, i / 120.0);
                const double e = std::fabs(sectionDb(bq, f, fs) - oeqtest::prototypeDb(b, f));
                if (e > worst[b.kind]) worst[b.kind] = e, worstBand[b.kind] = b, worstF[b.kind] = f;
            }
        }
        for (int k = 0; k < 3; ++k) {
            std::printf("host %6.0f Hz (sections at %6.0f Hz), %-10s worst %.4f dB "
                        "(%.1f Hz, Q %.4f, %+.2f dB, at %.0f Hz)\n",
                        r.host, fs, kindName[k], worst[k], worstBand[k].freq, worstBand[k].q,
                        worstBand[k].gain, worstF[k]);
            EXPECT_LT(worst[k], r.bound[k]) << r.host << " " << kindName[k];
        }
    }
}

// The shipped design against the literal reading: every section's magnitude within
// 0.001 dB from DC to Nyquist, over the band table at every internal rate, both for a
// plain call and for the channel's path with the rate's tables worked out beforehand.
TEST(Design, MatchesTheLiteralReading) {
    const std::vector<Band> table = bandTable();
    for (double fs : {88200.0, 96000.0, 176400.0, 192000.0, 80000.0, 384000.0}) {
        oeq::DesignRate rate;
        rate.prepare(fs);
        double worst = 0;
        for (const Band& b : table) {
            oeq::Biquad plain = designed(b, fs), cached;
            oeq::design(cached, b, rate);
            oeqref::Biquad ref;
            oeqref::design(ref, b, fs);
            for (int i = 0; i <= 60; ++i) {
                const double f = i == 0 ? 0 : 10 * std::pow(0.5 * fs / 10, i / 60.0);
                const double r = sectionDb(ref, f, fs);
                const double e = std::fmax(std::fabs(sectionDb(plain, f, fs) - r),
                                           std::fabs(sectionDb(cached, f, fs) - r));
                worst = std::fmax(worst, e);
                ASSERT_LT(e, 0.001) << fs << " kind " << b.kind << " " << b.freq << " Hz Q " << b.q
                                    << " " << b.gain << " dB at " << f;
            }
        }
        std::printf("sections at %6.0f Hz: worst shipped-vs-literal difference %.2e dB\n", fs,
                    worst);
    }
}

// A design through a shape kept from the last one (a channel's gliding gain) gives the
// same bits as a fresh design: over a gain glide with the shape kept, and when the
// frequency, Q, kind or rate changes under it.
TEST(Design, KeptShapeGivesTheSameBits) {
    oeq::DesignRate r96, r88;
    r96.prepare(96000);
    r88.prepare(88200);
    oeq::DesignShape shape;
    const Band bands[] = {{1533.25, 0.8877, 0, oeq::Bell}, {120, 0.3, 0, oeq::Bell},
                          {1533.25, 2.5, 0, oeq::Bell},    {20000, 1, 0, oeq::HighShelf},
                          {12000, 0.3333, 0, oeq::Bell},   {100, 1, 0, oeq::LowShelf},
                          {20000, 1, 0, oeq::HighShelf}};
    for (const oeq::DesignRate* rate : {&r96, &r88, &r96})
        for (Band b : bands)
            for (double g = -20; g <= 20; g += 0.37) {
                b.gain = g;
                oeq::Biquad kept, fresh;
                oeq::design(kept, b, *rate, shape);
                oeq::design(fresh, b, *rate);
                ASSERT_EQ(kept.b0, fresh.b0) << b.freq << " " << b.kind << " " << g;
                ASSERT_EQ(kept.b1, fresh.b1) << b.freq << " " << b.kind << " " << g;
                ASSERT_EQ(kept.b2, fresh.b2) << b.freq << " " << b.kind << " " << g;
                ASSERT_EQ(kept.a1, fresh.a1) << b.freq << " " << b.kind << " " << g;
                ASSERT_EQ(kept.a2, fresh.a2) << b.freq << " " << b.kind << " " << g;
            }
}

// Bells designed side by side give what designs one by one give, bit for bit: one to five
// at a time through lanes kept across calls (and through lanes of the call's own), at
// every gain (zero too, boosts and cuts side by side), while shapes change under them (a
// frequency that moves is designed in one pass, then its shape is kept again) and the
// bands in the batch change; a band above 0.45 of the rate too. A shelf designed
// alongside (high or low, at the identity's threshold, or a bell passed there) gives
// what its own call gives.
TEST(Design, BellsSideBySideGiveTheSameBits) {
    const double freqs[5] = {40, 290, 1533.25, 21000, 8000};
    const double qs[5] = {0.3, 0.7071, 2.5, 4.3185, 1.0 / 3};
    for (double fs : {96000.0, 44100.0, 192000.0}) {
        oeq::DesignRate rate;
        rate.prepare(fs);
        oeq::DesignShape shapes[5], fresh[5], own[5], shelfShape, shelfOwn;
        oeq::ShapeLanes lanes;
        const Band shelves[] = {{20000, 1, 0, oeq::HighShelf},
                                {4000, 1, 0, oeq::HighShelf},
                                {100, 1, 0, oeq::LowShelf},
                                {8000, 1.0 / 3, 0, oeq::Bell}};
        int step = 0;
        for (double g = -20; g <= 20; g += 0.25, ++step) {
            // All five mostly; at times a subset, or one alone.
            const unsigned which = step % 7 == 3 ? 0x16u : step % 11 == 5 ? 0x01u : 0x1fu;
            Band b[5];
            oeq::Biquad side[5], alone[5], one[5];
            oeq::Biquad *q[5], *qa[5];
            oeq::DesignShape *sp[5], *sf[5];
            int n = 0;
            for (int k = 0; k < 5; ++k) {
                if (!(which & (1u << k))) continue;
                double f = freqs[k] * (g > 10 ? 1.1 : 1);          // every shape changes once
                if (k == 1 && step % 13 < 2) f *= 1 + 1e-4 * step; // moves, then rests
                b[n] = Band{f, qs[k], k == 2 ? 0.0 : g * (1 - 0.3 * k), oeq::Bell};
                oeq::design(one[n], b[n], rate, own[k]);
                q[n] = &side[n], qa[n] = &alone[n], sp[n] = &shapes[k], sf[n] = &fresh[k];
                ++n;
            }
            Band shelf = shelves[step / 40 % 4];
            shelf.gain = step % 9 == 4 ? 0.0001 : 17 - g;
            oeq::Biquad shelfSide, shelfOne;
            oeq::design(shelfOne, shelf, rate, shelfOwn);
            oeq::designBells(q, b, rate, sp, n, lanes, &shelfSide, &shelf, &shelfShape);
            oeq::designBells(qa, b, rate, sf, n);
            ASSERT_EQ(shelfSide.b0, shelfOne.b0) << fs << " " << shelf.kind << " " << shelf.gain;
            ASSERT_EQ(shelfSide.b1, shelfOne.b1) << fs << " " << shelf.kind << " " << shelf.gain;
            ASSERT_EQ(shelfSide.b2, shelfOne.b2) << fs << " " << shelf.kind << " " << shelf.gain;
            ASSERT_EQ(shelfSide.a1, shelfOne.a1) << fs << " " << shelf.kind << " " << shelf.gain;
            ASSERT_EQ(shelfSide.a2, shelfOne.a2) << fs << " " << shelf.kind << " " << shelf.gain;
            for (int k = 0; k < n; ++k)
                for (const oeq::Biquad* x : {&side[k], &alone[k]}) {
                    ASSERT_EQ(x->b0, one[k].b0) << fs << " " << b[k].freq << " " << g;
                    ASSERT_EQ(x->b1, one[k].b1) << fs << " " << b[k].freq << " " << g;
                    ASSERT_EQ(x->b2, one[k].b2) << fs << " " << b[k].freq << " " << g;
                    ASSERT_EQ(x->a1, one[k].a1) << fs << " " << b[k].freq << " " << g;
                    ASSERT_EQ(x->a2, one[k].a2) << fs << " " << b[k].freq << " " << g;
                }
        }
    }
}

// Bells over a dense grid of centre frequencies above 300 Hz, where the fit grid moves
// with f0 and is built by running products and a polynomial sine.
TEST(Design, MovingFitGridMatchesTheLiteralReading) {
    for (double fs : {88200.0, 96000.0, 192000.0}) {
        oeq::DesignRate rate;
        rate.prepare(fs);
        double worst = 0;
        for (int i = 0; i <= 150; ++i) {
            const double f0 = 290 * std::pow(25000 / 290.0, i / 150.0);
            for (double q = 0.1824791693; q < 4.4; q *= 1.6) {
                for (double g = -20; g <= 20; g += 2.9) {
                    const Band b{f0, q, g, oeq::Bell};
                    oeq::Biquad opt;
                    oeq::design(opt, b, rate);
                    oeqref::Biquad ref;
                    oeqref::design(ref, b, fs);
                    for (int k = 0; k <= 30; ++k) {
                        const double f = k == 0 ? 0 : 10 * std::pow(0.5 * fs / 10, k / 30.0);
                        worst = std::fmax(worst,
                                          std::fabs(sectionDb(opt, f, fs) - sectionDb(ref, f, fs)));
                    }
                }
            }
        }
        std::printf("sections at %6.0f Hz, bells 290 Hz..25 kHz: worst difference %.2e dB\n", fs,
                    worst);
        EXPECT_LT(worst, 0.001);
    }
}

} // namespace
