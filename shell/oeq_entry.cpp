// The exported entry record: the only symbol of the shared object a host needs.
#include "shell/oeq_entry.h"

#include <clap/plugin-features.h>

#include <cstring>

#include "shell/oeqplugin.h"

// The id create compares with strcmp, so a host must ask for exactly this string; any other id
// gets null.
const char* const OEQ_PLUGIN_ID = "com.corvane.orvel-eq";

// The null pointer ends the list; hosts read features up to it.
static const char* FEATURES[] = {CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_EQUALIZER,
                                 CLAP_PLUGIN_FEATURE_STEREO, nullptr};

// The descriptor states CLAP 1.2.2 and the entry 1.2.10; both are published as they are.
const clap_plugin_descriptor DESC = {
    {1, 2, 2},
    OEQ_PLUGIN_ID,
    "Orvel EQ (after brannic-audio BL340)",
    "corvane",
    "",
    "",
    "",
    "1.7",
    "5-band stereo mastering EQ with active Wien-Robinson bridge after the published "
    "specifications of the brannic-audio Benchline BL340 (own design, no schematic published): "
    "low bell 40/60/100/160 Hz, three fully parametric mids, high shelf 20 kHz or bell "
    "12/8/4 kHz",
    FEATURES,
};

bool oeq_entry_init(const char*) noexcept {
    return true;
}

void oeq_entry_deinit() noexcept {}

// Only the plugin factory is offered; a null or any other factory id answers null.
const void* oeq_entry_factory(const char* factoryId) noexcept {
    if (factoryId && std::strcmp(factoryId, CLAP_PLUGIN_FACTORY_ID) == 0) return &FACTORY;
    return nullptr;
}

uint32_t fac_count(const clap_plugin_factory*) noexcept {
    return 1;
}

// Index 0 is the one descriptor, matching fac_count's answer of 1; every other index answers null.
const clap_plugin_descriptor* fac_desc(const clap_plugin_factory*, uint32_t index) noexcept {
    return index == 0 ? &DESC : nullptr;
}

// A null or foreign pluginId returns null before anything is allocated, and newPlugin's null on a
// failed allocation passes through as null.
const clap_plugin* create(const clap_plugin_factory*, const clap_host* host,
                          const char* pluginId) noexcept {
    if (!pluginId || std::strcmp(pluginId, OEQ_PLUGIN_ID) != 0) return nullptr;
    Plugin* pl = newPlugin(host);
    return pl ? &pl->clapPlugin : nullptr;
}

const clap_plugin_factory FACTORY = {fac_count, fac_desc, create};

// Init does no work and always succeeds, so deinit has nothing to undo.
extern "C" CLAP_EXPORT const clap_plugin_entry clap_entry = {
    {1, 2, 10},
    oeq_entry_init,
    oeq_entry_deinit,
    oeq_entry_factory,
};
