// The plugin under test is linked into the test program, so a test can reach the
// instance record behind the CLAP ABI (the editor hooks and flags).
#include "fixture.h"

namespace oeqtest {
oeqhost::Library& lib() {
    static std::unique_ptr<oeqhost::Library> l = oeqhost::Library::wrap(&clap_entry, "in-process");
    return *l;
}
} // namespace oeqtest
