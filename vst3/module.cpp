// The module's three exported entry points. The bridge drives whatever CLAP plugin
// this shared object exports as `clap_entry`, found by name in the object itself: its
// own path comes from dladdr on one of its functions, and the object is reopened (it
// is already loaded, so this only takes a reference) to look the symbol up there, not
// in the host's global scope. When the bridge is linked into a program rather than a
// shared object, the program's own exported `clap_entry` is used.
#include <clap/entry.h>
#include <clap/plugin-factory.h>
#include <clap/version.h>

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "vst3/factory.h"
#include "vst3/sdk.h"

extern "C" {
SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
SMTG_EXPORT_SYMBOL bool ModuleEntry(void*);
SMTG_EXPORT_SYMBOL bool ModuleExit();
}

namespace {

struct Module {
    std::mutex mtx;
    int entries = 0;     // ModuleEntry calls not yet matched by ModuleExit
    bool inited = false; // clap_entry.init has succeeded and deinit is still due
    const clap_plugin_entry* entry = nullptr;
    std::string path;
};

Module& module() {
    static Module m;
    return m;
}

const clap_plugin_entry* findEntry(std::string* path) {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&GetPluginFactory), &info) || !info.dli_fname)
        return nullptr;
    void* self = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    if (!self) self = dlopen(nullptr, RTLD_LAZY); // linked into the program itself
    if (!self) return nullptr;
    auto* e = static_cast<const clap_plugin_entry*>(dlsym(self, "clap_entry"));
    dlclose(self);
    if (!e || !clap_version_is_compatible(e->clap_version) || !e->init || !e->get_factory)
        return nullptr;
    *path = info.dli_fname;
    return e;
}

// Initialises the CLAP entry once; under the module lock.
bool ensureInit(Module& m) {
    if (m.inited) return true;
    if (!m.entry) m.entry = findEntry(&m.path);
    if (!m.entry || !m.entry->init(m.path.c_str())) return false;
    m.inited = true;
    return true;
}

} // namespace

Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() try {
    Module& m = module();
    std::lock_guard<std::mutex> lock(m.mtx);
    if (!ensureInit(m)) return nullptr;
    auto* clap =
        static_cast<const clap_plugin_factory*>(m.entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!clap) return nullptr;
    oeqvst::Factory& f = oeqvst::Factory::instance(clap);
    f.addRef();
    return &f;
} catch (...) {
    return nullptr;
}

bool ModuleEntry(void*) try {
    Module& m = module();
    std::lock_guard<std::mutex> lock(m.mtx);
    ++m.entries;
    return ensureInit(m);
} catch (...) {
    return false;
}

bool ModuleExit() {
    Module& m = module();
    std::lock_guard<std::mutex> lock(m.mtx);
    if (m.entries == 0) return false;
    if (--m.entries == 0 && m.inited) {
        if (m.entry->deinit) m.entry->deinit();
        m.inited = false;
    }
    return true;
}
