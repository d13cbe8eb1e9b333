// libFuzzer target: the editor's preferences reader on arbitrary file contents. The
// flags must stay 0 or 1 whatever the input.
#include "editor/prefs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "r");
    if (!f) return 0;
    unsigned char p[cvw::PREF_COUNT] = {1, 1, 0};
    cvw::prefsRead(f, p);
    std::fclose(f);
    for (unsigned char v : p)
        if (v > 1) std::abort();
    return 0;
}
