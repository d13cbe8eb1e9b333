// libFuzzer target: the plugin's state loader (st_load) with any byte stream.
// Whatever the stream holds, loading must not crash or hang, must leave every
// parameter finite and within its range, must keep the audio finite, and a state the
// plugin then saves must load back to the same values bit for bit.
#include "fuzz/plugin_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    oeqfuzz::Fixture& f = oeqfuzz::fixture();
    oeqhost::IStream in(std::string(reinterpret_cast<const char*>(data), size));
    // Hosts hand the stream out in pieces of their own choosing; let the input's
    // length pick one (0: whatever size the plugin asks for).
    in.chunk = size % 7 == 3 ? 1 + size % 13 : 0;
    f.state->load(f.plugin, in.stream());
    oeqfuzz::checkParams(f);
    oeqfuzz::checkAudio(f);

    double before[32], after[32];
    uint32_t n = f.params->count(f.plugin);
    if (n > 32) n = 32;
    for (uint32_t i = 0; i < n; ++i) f.params->get_value(f.plugin, i, &before[i]);
    std::string saved;
    if (!f.inst->saveState(&saved) || !f.inst->loadState(saved)) {
        std::fprintf(stderr, "fuzz check failed: save or reload of a saved state\n");
        std::abort();
    }
    for (uint32_t i = 0; i < n; ++i) {
        f.params->get_value(f.plugin, i, &after[i]);
        if (std::memcmp(&before[i], &after[i], sizeof(double)) != 0) {
            std::fprintf(stderr, "fuzz check failed: parameter %u %.17g reloads as %.17g\n", i,
                         before[i], after[i]);
            std::abort();
        }
    }
    return 0;
}
