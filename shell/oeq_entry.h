// The CLAP entry record, the plugin factory and the one descriptor.
#pragma once

#include <clap/entry.h>
#include <clap/plugin-factory.h>

// The plugin identifier, used by the descriptor and by create.
extern const char* const OEQ_PLUGIN_ID;

extern const clap_plugin_descriptor DESC;
extern const clap_plugin_factory FACTORY;

// [thread-safe] (the host calls init and deinit once, from its main thread)
bool oeq_entry_init(const char* pluginPath) noexcept;
void oeq_entry_deinit() noexcept;
const void* oeq_entry_factory(const char* factoryId) noexcept;

// [thread-safe]
uint32_t fac_count(const clap_plugin_factory* f) noexcept;
const clap_plugin_descriptor* fac_desc(const clap_plugin_factory* f, uint32_t index) noexcept;
const clap_plugin* create(const clap_plugin_factory* f, const clap_host* host,
                          const char* pluginId) noexcept;
