// The entry record, the factory, the descriptor and the exported symbols.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fixture.h"

using namespace oeqtest;

TEST(Entry, FactoryOnlyForItsExactId) {
    const clap_plugin_entry* e = lib().entry();
    EXPECT_EQ(e->clap_version.major, 1u);
    EXPECT_EQ(e->clap_version.minor, 2u);
    EXPECT_EQ(e->clap_version.revision, 10u);
    EXPECT_NE(e->get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
    for (const char* id : {"clap.plugin-factor", "clap.plugin-factory2", "clap.plugin-factory ", "",
                           "clap.preset-discovery-factory/2", "clap.plugin-invalidation-factory/1"})
        EXPECT_EQ(e->get_factory(id), nullptr) << id;
    // init keeps no state: any path, any number of times.
    EXPECT_TRUE(e->init("/nowhere"));
    e->deinit();
}

TEST(Entry, OneDescriptorWithItsFields) {
    EXPECT_EQ(lib().count(), 1u);
    EXPECT_EQ(lib().descriptor(1), nullptr);
    const clap_plugin_descriptor* d = lib().descriptor(0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->clap_version.major, 1u);
    EXPECT_EQ(d->clap_version.minor, 2u);
    EXPECT_EQ(d->clap_version.revision, 2u);
    EXPECT_STREQ(d->id, PLUGIN_ID);
    EXPECT_STREQ(d->name, "Orvel EQ (after brannic-audio BL340)");
    EXPECT_STREQ(d->vendor, "corvane");
    ASSERT_TRUE(d->url && d->manual_url && d->support_url);
    EXPECT_STREQ(d->url, "");
    EXPECT_STREQ(d->manual_url, "");
    EXPECT_STREQ(d->support_url, "");
    EXPECT_STREQ(d->version, "1.7");
    EXPECT_EQ(std::strncmp(d->description,
                           "5-band stereo mastering EQ with active Wien-Robinson bridge", 59),
              0);
    // The bands as the faceplate has them: a low bell, and a shelf only at 20 kHz.
    const std::string desc = d->description;
    EXPECT_NE(desc.find("low bell 40/60/100/160 Hz"), std::string::npos) << desc;
    EXPECT_NE(desc.find("high shelf 20 kHz or bell 12/8/4 kHz"), std::string::npos) << desc;
    EXPECT_EQ(desc.find("low shelf"), std::string::npos) << desc;
    std::vector<std::string> features;
    for (auto f = d->features; *f; ++f) features.push_back(*f);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "equalizer", "stereo"}));
}

TEST(Entry, CreateOnlyForTheExactIdentifier) {
    const clap_plugin_factory* f = lib().factory();
    clap_host host{};
    for (const char* id : {"com.corvane.orvel-eq2", "com.corvane.orvel-e", "Com.corvane.orvel-eq",
                           "com.corvane.orvel_eq", ""})
        EXPECT_EQ(f->create_plugin(f, &host, id), nullptr) << id;
    EXPECT_EQ(f->create_plugin(f, &host, nullptr), nullptr);
}

TEST(Entry, InstancesAreIndependent) {
    auto a = makeInstance();
    auto b = makeInstance();
    setByFlush(*a, 15, -6);
    EXPECT_EQ(value(*a, 15), -6);
    EXPECT_EQ(value(*b, 15), 0);
}

// Only the CLAP entry record and the three VST3 module entry points are in the dynamic
// symbol table: hosts find them, the VST3 bridge looks the CLAP entry up by name, and
// nothing else of our code can clash with a host's.
TEST(Entry, ExportsOnlyClapEntry) {
    std::string cmd = "nm -D --defined-only '" + lib().path() + "' 2>&1";
    FILE* f = popen(cmd.c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::vector<std::string> names;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        char addr[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", addr, type, name) == 3) names.push_back(name);
    }
    ASSERT_EQ(pclose(f), 0);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit",
                                               "clap_entry"}));
}

TEST(Entry, ExtensionLookup) {
    auto in = makeInstance();
    const clap_plugin* p = in->plugin();
    const void* cap = p->get_extension(p, "clap.configurable-audio-ports/1");
    EXPECT_NE(cap, nullptr);
    EXPECT_EQ(p->get_extension(p, "clap.configurable-audio-ports.draft1"), cap);
    for (const char* id : {"clap.gui", "clap.timer-support", CLAP_EXT_LATENCY, CLAP_EXT_PARAMS,
                           CLAP_EXT_AUDIO_PORTS, CLAP_EXT_STATE})
        EXPECT_NE(p->get_extension(p, id), nullptr) << id;
    for (const char* id : {"clap.note-ports", "clap.tail", "", "clap.gui ", "clap.params "})
        EXPECT_EQ(p->get_extension(p, id), nullptr) << id;
}

TEST(Lifecycle, LatencyFollowsTheRate) {
    auto in = makeInstance();
    auto lat = in->ext<clap_plugin_latency>(CLAP_EXT_LATENCY);
    EXPECT_EQ(lat->get(in->plugin()), 63u) << "never activated";
    const struct {
        double rate;
        uint32_t latency;
    } cases[] = {{44100, 63}, {48000, 63}, {79999.99, 63}, {80000, 0},
                 {88200, 0},  {96000, 0},  {192000, 0},    {22050, 63}};
    for (auto c : cases) {
        ASSERT_TRUE(in->activate(c.rate, 1, 512));
        EXPECT_EQ(lat->get(in->plugin()), c.latency) << c.rate;
        in->deactivate();
    }
    // The latency stays as the last activation left it.
    EXPECT_EQ(lat->get(in->plugin()), 63u);
}

// A rate outside 1 kHz to 2 MHz (or not a finite number) is refused: the instance stays
// inactive and silent, and a later activation at a real rate works.
TEST(Lifecycle, ActivationRefusesARateThatIsNoRate) {
    auto in = makeInstance(misuse()); // processes the instance its activation refused
    oeqhost::Process p({{2}}, {{2}}, 64);
    const double inf = std::numeric_limits<double>::infinity();
    for (double rate : {std::numeric_limits<double>::quiet_NaN(), 0.0, -48000.0, inf, -inf, 5e-324,
                        1.0, 40.0, 50.0, 999.0, 999.999, 2000000.01, 2.1e6, 1e300}) {
        EXPECT_FALSE(in->activate(rate, 1, 64)) << rate;
        p.in(0, 0)[0] = 0.5f;
        p.clearOutputs(1.f);
        in->process(p);
        EXPECT_EQ(p.out(0, 0)[0], 0.f) << "inactive after " << rate;
    }
    ASSERT_TRUE(in->activate(48000, 1, 64));
    uint32_t seed = 3;
    for (int b = 0; b < 4; ++b) {
        oeqtest::fillNoise(p, &seed);
        in->process(p);
        for (uint32_t f = 0; f < 64; ++f) ASSERT_TRUE(std::isfinite(p.out(0, 0)[f]));
    }
    EXPECT_NE(p.out(0, 0)[63], 0.f);
}

TEST(Lifecycle, HostWithoutServicesGetsAWorkingInstance) {
    oeqhost::HostOptions none;
    none.offerParams = false;
    none.offerTimer = false;
    auto in = makeInstance(none);
    ASSERT_TRUE(in->activate(48000, 1, 256));
    ASSERT_TRUE(in->start());
    oeqhost::Process p({{2}}, {{2}}, 256);
    uint32_t seed = 1;
    for (int b = 0; b < 4; ++b) {
        fillNoise(p, &seed);
        EXPECT_EQ(in->process(p), CLAP_PROCESS_CONTINUE);
    }
    EXPECT_NE(p.out(0, 0)[200], 0.f);
    // The instance never asks the host for anything while it has no editor.
    EXPECT_TRUE(in->extensionQueries.empty());
}

// At both ends of the accepted rates, and between, every setting at the ends of its
// knobs and switches keeps the output finite while the bands glide from one to the
// next: the bands that lie above the Nyquist frequency at low rates (the 20 kHz shelf,
// the high bells, Mid 3 up to 25 kHz) included. (At the lowest rates those all sit
// just below the Nyquist frequency, where their boosts add up: at most the +100 dB of
// five bands at +20 dB.)
TEST(Lifecycle, AcceptedRatesStayFiniteAtEverySetting) {
    for (double rate : {1000.0, 1234.5678, 8000.0, 12345.678, 79999.0, 80000.0, 768000.0, 2e6}) {
        auto in = makeInstance();
        setByFlush(*in, 14, 2); // +/-20 dB
        ASSERT_TRUE(in->activate(rate, 1, 256)) << rate;
        ASSERT_TRUE(in->start());
        oeqhost::Process p({{2}}, {{2}}, 256);
        uint32_t seed = 11;
        for (int combo = 0; combo < 128; ++combo) {
            const double gain = combo & 1 ? 5 : -5;
            for (clap_id id : {0u, 2u, 5u, 8u, 11u}) setByFlush(*in, id, gain);
            for (clap_id id : {3u, 6u, 9u}) setByFlush(*in, id, combo & 2 ? 10 : 0);
            for (clap_id id : {4u, 7u, 10u}) setByFlush(*in, id, combo & 4 ? 10 : 0);
            setByFlush(*in, 1, (combo >> 3) & 3);
            setByFlush(*in, 12, (combo >> 5) & 3);
            for (int b = 0; b < 3; ++b) {
                oeqtest::fillNoise(p, &seed, 1.f);
                if (b == 0) p.in(0, 0)[0] = p.in(0, 1)[0] = 1.f; // an impulse too
                in->process(p);
                for (uint32_t c = 0; c < 2; ++c)
                    for (uint32_t f = 0; f < 256; ++f)
                        ASSERT_TRUE(std::isfinite(p.out(0, c)[f]) &&
                                    std::fabs(p.out(0, c)[f]) < 1e5f)
                            << rate << " Hz, setting " << combo << ": " << p.out(0, c)[f];
            }
        }
    }
}

namespace {
// RMS of channel c of the output over `frames` frames of noise after `settle` frames,
// in dB against the input's, with the instance's current values snapped to (a reset).
double levelDb(oeqhost::Instance& in, oeqhost::Process& p, uint32_t settle, uint32_t frames,
               uint32_t c) {
    in.reset();
    uint32_t seed = 5;
    double sumIn = 0, sumOut = 0;
    for (uint32_t done = 0; done < settle + frames; done += p.framesCount) {
        oeqtest::fillNoise(p, &seed, 0.25f);
        in.process(p);
        if (done < settle) continue;
        for (uint32_t f = 0; f < p.framesCount; ++f) {
            const double x = p.in(0, c)[f], y = p.out(0, c)[f];
            if (!std::isfinite(y)) return std::numeric_limits<double>::quiet_NaN();
            sumIn += x * x;
            sumOut += y * y;
        }
    }
    return 10 * std::log10(sumOut / sumIn);
}
} // namespace

// At the ends of the accepted rates and at odd rates between, every switch position and
// every knob at its ends gives a sensible level, not merely a finite one: all gains at
// their top end boost and at their bottom end cut, by no more than the five bands
// together can; all gains at 0 and "EQ on" off pass the signal at its level. Bands a
// rate cannot hold are limited below its Nyquist frequency rather than folded back.
TEST(Lifecycle, ExtremeRatesGiveASensibleLevelAtEverySetting) {
    const double RANGE_DB[3] = {6, 12, 20};
    for (double rate : {1000.0, 1234.5678, 12345.678, 2e6}) {
        auto in = makeInstance();
        ASSERT_TRUE(in->activate(rate, 1, 4096)) << rate;
        ASSERT_TRUE(in->start());
        oeqhost::Process p({{2}}, {{2}}, 4096);
        // Long enough for the narrowest band at 20 Hz to settle and to hear it, in
        // seconds, and at least a few blocks at the lowest rates.
        const uint32_t settle = std::max(2048u, uint32_t(0.03 * rate));
        const uint32_t frames = std::max(8192u, uint32_t(0.02 * rate));
        for (int combo = 0; combo < 128; ++combo) {
            const int range = combo % 3;
            const double gain = combo & 1 ? 5 : -5;
            setByFlush(*in, 14, range);
            for (clap_id id : {0u, 2u, 5u, 8u, 11u}) setByFlush(*in, id, gain);
            for (clap_id id : {3u, 6u, 9u}) setByFlush(*in, id, combo & 2 ? 10 : 0);
            for (clap_id id : {4u, 7u, 10u}) setByFlush(*in, id, combo & 4 ? 10 : 0);
            setByFlush(*in, 1, (combo >> 3) & 3);
            setByFlush(*in, 12, (combo >> 5) & 3);
            const double db = levelDb(*in, p, settle, frames, uint32_t(combo) & 1);
            const double most = 5 * RANGE_DB[range] + 1;
            if (gain > 0) {
                EXPECT_TRUE(db > 0 && db < most) << rate << " Hz, setting " << combo << ": " << db;
            } else {
                EXPECT_TRUE(db < 0 && db > -most) << rate << " Hz, setting " << combo << ": " << db;
            }
        }
        // Flat, and out of circuit: the signal at its level (the half-band pair below
        // 80 kHz takes a little off the top of the band).
        for (clap_id id : {0u, 2u, 5u, 8u, 11u}) setByFlush(*in, id, 0);
        const double flat = levelDb(*in, p, settle, frames, 0);
        setByFlush(*in, 13, 0);
        const double off = levelDb(*in, p, settle, frames, 1);
        setByFlush(*in, 13, 1);
        std::printf("%.4f Hz: flat %+.3f dB, off %+.3f dB\n", rate, flat, off);
        EXPECT_NEAR(flat, 0, 0.3) << rate;
        EXPECT_NEAR(off, 0, 0.3) << rate;
    }
}
