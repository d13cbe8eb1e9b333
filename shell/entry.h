// The CLAP entry record, the plugin factory and the one descriptor.
#pragma once

#include <clap/entry.h>
#include <clap/plugin-factory.h>

extern const clap_plugin_descriptor DESC;
extern const clap_plugin_factory FACTORY;

bool oeq_entry_init(const char* pluginPath);
void oeq_entry_deinit();
const void* oeq_entry_factory(const char* factoryId);

uint32_t fac_count(const clap_plugin_factory* f);
const clap_plugin_descriptor* fac_desc(const clap_plugin_factory* f, uint32_t index);
const clap_plugin* create(const clap_plugin_factory* f, const clap_host* host,
                          const char* pluginId);
