// The plugin under test is the built shared object, named by OEQ_PLUGIN_PATH.
#include "fixture.h"

namespace oeqtest {
oeqhost::Library& lib() {
    static std::unique_ptr<oeqhost::Library> l = [] {
        const char* path = std::getenv("OEQ_PLUGIN_PATH");
        std::string error;
        auto opened = oeqhost::Library::open(path ? path : "OrvelEQ.clap", &error);
        if (!opened) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        return opened;
    }();
    return *l;
}
} // namespace oeqtest
