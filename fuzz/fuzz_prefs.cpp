// libFuzzer target: the editor's preferences reader on arbitrary file contents. The
// flags must stay 0 or 1 whatever the input.
#include "editor/prefs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f) return 0;
    unsigned char p[2] = {1, 1};
    cvw::prefsRead(f, p);
    std::fclose(f);
    if (p[0] > 1 || p[1] > 1) std::abort();
    return 0;
}
