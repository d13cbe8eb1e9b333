// The harness speaks CLAP as a host does: it loads a third-party plugin (zam-plugins'
// ZamEQ2, when installed), lists its parameters and runs audio through it.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "host/host.h"
#include <gtest/gtest.h>

#include <clap/ext/audio-ports.h>
#include <clap/ext/params.h>

namespace {
const char* PEER = "/usr/lib/clap/ZamEQ2.clap";
}

TEST(PeerPlugin, ZamEQ2LoadsListsParametersAndProcesses) {
    // A missing or unreadable plugin file skips the test instead of failing it, so machines
    // without zam-plugins still pass.
    if (access(PEER, R_OK) != 0) GTEST_SKIP() << PEER << " is not installed (zam-plugins)";
    std::string error;
    auto lib = oeqhost::Library::open(PEER, &error);
    ASSERT_TRUE(lib) << error;
    ASSERT_GE(lib->count(), 1u);
    const clap_plugin_descriptor* d = lib->descriptor(0);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(std::string(d->name).find("ZamEQ2"), std::string::npos) << d->name;

    // The instance is built from the id of the library's first descriptor, the one whose name was
    // just checked.
    auto in = oeqhost::Instance::create(*lib, d->id, {}, &error);
    ASSERT_TRUE(in) << error;
    auto params = in->ext<clap_plugin_params>(CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    uint32_t n = params->count(in->plugin());
    ASSERT_GT(n, 0u);
    // gainId stays CLAP_INVALID_ID unless some parameter's name contains "Gain" and its maximum is
    // above zero; the first such parameter in index order wins.
    clap_id gainId = CLAP_INVALID_ID;
    for (uint32_t i = 0; i < n; ++i) {
        clap_param_info info;
        ASSERT_TRUE(params->get_info(in->plugin(), i, &info));
        // Each parameter's default must lie inside its own range, and its current value must both
        // read back and render as text into a 64-byte buffer.
        EXPECT_LE(info.min_value, info.default_value);
        EXPECT_LE(info.default_value, info.max_value);
        double v;
        EXPECT_TRUE(params->get_value(in->plugin(), info.id, &v));
        char text[64];
        EXPECT_TRUE(params->value_to_text(in->plugin(), info.id, v, text, sizeof text));
        std::string name = info.name;
        if (gainId == CLAP_INVALID_ID && name.find("Gain") != std::string::npos &&
            info.max_value > 0)
            gainId = info.id;
    }

    // Port layout as the plugin reports it.
    auto ap = in->ext<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ap, nullptr);
    std::vector<oeqhost::PortSpec> ins, outs;
    // Inputs are listed before outputs, and every reported port becomes a 32-bit PortSpec with the
    // plugin's own channel count.
    for (bool isInput : {true, false})
        for (uint32_t i = 0; i < ap->count(in->plugin(), isInput); ++i) {
            clap_audio_port_info info;
            ASSERT_TRUE(ap->get(in->plugin(), i, isInput, &info));
            (isInput ? ins : outs).push_back({info.channel_count, oeqhost::Width::F32});
        }
    ASSERT_FALSE(ins.empty());
    ASSERT_FALSE(outs.empty());

    // The maximum block of 256 frames matches the Process buffers and the loop below.
    ASSERT_TRUE(in->activate(48000, 1, 256));
    ASSERT_TRUE(in->start());
    oeqhost::Process p(ins, outs, 256);
    // The gain event goes only into the first block, because the list is cleared after each
    // process call.
    if (gainId != CLAP_INVALID_ID) p.inEvents.pushParam(gainId, 6);
    double energyIn = 0, energyOut = 0;
    for (int b = 0; b < 40; ++b) {
        for (uint32_t c = 0; c < ins[0].channels; ++c)
            for (uint32_t f = 0; f < 256; ++f)
                p.in(0, c)[f] = 0.25f * std::sin(0.05f * float(b * 256 + f));
        EXPECT_NE(in->process(p), CLAP_PROCESS_ERROR);
        p.inEvents.clear();
        for (uint32_t f = 0; f < 256; ++f) {
            // Only channel 0 of the first output port is checked and measured.
            ASSERT_TRUE(std::isfinite(p.out(0, 0)[f]));
            energyIn += double(p.in(0, 0)[f]) * p.in(0, 0)[f];
            energyOut += double(p.out(0, 0)[f]) * p.out(0, 0)[f];
        }
    }
    // Summed over 40 x 256 = 10240 frames, the output must keep at least 1% of the input energy,
    // so a cut passes but silence fails.
    EXPECT_GT(energyOut, 0.01 * energyIn);
    // Its state, when it offers one, saves and loads through the harness streams.
    if (in->ext<void>("clap.state")) {
        std::string state;
        EXPECT_TRUE(in->saveState(&state));
        // The saved bytes are loaded straight back into the same instance.
        EXPECT_TRUE(in->loadState(state));
    }
    // With no gain parameter found, gainId prints as the CLAP_INVALID_ID value.
    std::printf("%s: %u parameters, %zu in / %zu out ports of %u channels, gain id %u, out/in "
                "energy %.3f\n",
                d->name, n, ins.size(), outs.size(), ins[0].channels, gainId, energyOut / energyIn);
}
