// The module under test is the built bundle's shared object, named by OEQ_VST3_PATH.
#include <cstdio>
#include <cstdlib>

#include "fixture.h"

namespace oeqvsttest {
oeqvsthost::Module& module() {
    static std::unique_ptr<oeqvsthost::Module> m = [] {
        const char* path = std::getenv("OEQ_VST3_PATH");
        std::string error;
        auto opened = oeqvsthost::Module::open(path ? path : "Orvel EQ.so", &error);
        if (!opened) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        return opened;
    }();
    return *m;
}
} // namespace oeqvsttest
