// The bridge and the plugin are linked into the test program, so a test can reach the
// CLAP instance behind the component (the editor hooks). The program exports its
// clap_entry, where the bridge finds it as it would in the shared object.
#include <clap/entry.h>

#include "fixture.h"

extern "C" {
extern const clap_plugin_entry clap_entry;
Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
bool ModuleEntry(void*);
bool ModuleExit();
}

namespace oeqvsttest {
oeqvsthost::Module& module() {
    static const void* volatile keep = &clap_entry; // links the entry record in
    (void)keep;
    static std::unique_ptr<oeqvsthost::Module> m =
        oeqvsthost::Module::linked(GetPluginFactory, ModuleEntry, ModuleExit);
    return *m;
}
} // namespace oeqvsttest
