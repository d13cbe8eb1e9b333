// The audio ports and their configuration by the host.
#include <clap/ext/audio-ports.h>

#include <cstring>
#include <vector>

#include "clapx/clapx.h"
#include "fixture.h"

using namespace oeqtest;

namespace {
// Channel count and port type of a port, copied out so the checks can compare them by value.
struct PortView {
    uint32_t channels;
    std::string type;
};
// Reads port 0 in the given direction; a null port_type becomes "(null)", so the string stays
// constructible and a type check against "mono" or "stereo" fails visibly.
PortView port(const oeqhost::Instance& in, bool isInput) {
    auto ap = in.ext<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    clap_audio_port_info info;
    EXPECT_TRUE(ap->get(in.plugin(), 0, isInput, &info));
    return {info.channel_count, info.port_type ? info.port_type : "(null)"};
}
using Req = clap_audio_port_configuration_request;
} // namespace

// An instance fresh from makeInstance, before any configuration request.
TEST(Ports, FreshInstanceHasOneStereoMainPortEachWay) {
    auto in = makeInstance();
    auto ap = in->ext<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    for (bool isInput : {true, false}) {
        EXPECT_EQ(ap->count(in->plugin(), isInput), 1u);
        clap_audio_port_info info;
        // The non-zero fill means a field that get leaves unwritten cannot pass by happening to be
        // zero.
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_TRUE(ap->get(in->plugin(), 0, isInput, &info));
        EXPECT_EQ(info.id, 0u);
        EXPECT_STREQ(info.name, isInput ? "Input" : "Output");
        EXPECT_EQ(info.flags, uint32_t(CLAP_AUDIO_PORT_IS_MAIN | CLAP_AUDIO_PORT_SUPPORTS_64BITS));
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ(info.in_place_pair, CLAP_INVALID_ID);
        // Index 1 is past the single port, so get must refuse it.
        EXPECT_FALSE(ap->get(in->plugin(), 1, isInput, &info));
    }
}

TEST(Ports, ConfigurationRequests) {
    const struct {
        const char* what;
        std::vector<Req> reqs;
        bool ok;
        uint32_t in, out; // channel counts afterwards (starting from stereo)
    } cases[] = {
        {"empty list", {}, true, 2, 2},
        {"both mono", {{true, 0, 1, "mono", nullptr}, {false, 0, 1, "mono", nullptr}}, true, 1, 1},
        {"mono in, stereo out", {{true, 0, 1, "mono", nullptr}}, true, 1, 2},
        {"null type, 2 channels", {{false, 0, 2, nullptr, nullptr}}, true, 2, 2},
        {"null type, 1 channel", {{false, 0, 1, nullptr, nullptr}}, true, 2, 1},
        {"later request wins",
         {{true, 0, 1, "mono", nullptr}, {true, 0, 2, "stereo", nullptr}},
         true,
         2,
         2},
        {"2 channels called mono", {{true, 0, 2, "mono", nullptr}}, false, 2, 2},
        {"1 channel called stereo", {{true, 0, 1, "stereo", nullptr}}, false, 2, 2},
        {"3 channels", {{false, 0, 3, nullptr, nullptr}}, false, 2, 2},
        {"0 channels", {{false, 0, 0, nullptr, nullptr}}, false, 2, 2},
        {"port 1", {{true, 1, 1, "mono", nullptr}}, false, 2, 2},
        {"surround type", {{true, 0, 2, "surround", nullptr}}, false, 2, 2},
        {"only the last is bad",
         {{true, 0, 1, "mono", nullptr},
          {false, 0, 1, "mono", nullptr},
          {false, 0, 3, nullptr, nullptr}},
         false,
         2,
         2},
    };
    // A fresh instance per case, so each starts from stereo and no case sees another's changes.
    for (const auto& c : cases) {
        auto in = makeInstance();
        // The extension is fetched through the plugin's own get_extension with OEQ_EXT_CAP, not
        // through the harness's ext helper.
        auto cap = static_cast<const clap_plugin_configurable_audio_ports*>(
            in->plugin()->get_extension(in->plugin(), OEQ_EXT_CAP));
        ASSERT_NE(cap, nullptr);
        // An empty list is passed as a null pointer with count 0, which the plugin must accept as
        // a no-op.
        const Req* r = c.reqs.empty() ? nullptr : c.reqs.data();
        uint32_t n = uint32_t(c.reqs.size());
        EXPECT_EQ(cap->can_apply_configuration(in->plugin(), r, n), c.ok) << c.what;
        // can_apply_configuration only judges the list: both ports must still be stereo
        // afterwards.
        EXPECT_EQ(port(*in, true).channels, 2u) << c.what << ": can_apply changes nothing";
        EXPECT_EQ(port(*in, false).channels, 2u) << c.what;
        // The expected counts stay 2 and 2 for every rejected case, so a bad list changes nothing,
        // even "only the last is bad", whose first two requests alone would pass.
        EXPECT_EQ(cap->apply_configuration(in->plugin(), r, n), c.ok) << c.what;
        EXPECT_EQ(port(*in, true).channels, c.in) << c.what;
        EXPECT_EQ(port(*in, false).channels, c.out) << c.what;
        // The reported type follows the channel count even when the request named none: "null
        // type, 1 channel" leaves the output "mono".
        EXPECT_EQ(port(*in, true).type, c.in == 1 ? "mono" : "stereo") << c.what;
        EXPECT_EQ(port(*in, false).type, c.out == 1 ? "mono" : "stereo") << c.what;
    }
}
