// libFuzzer target: the renderer's parser of names and values typed by a person.
// Any text must give either an error message or a value that is finite and within
// the parameter's range. The first byte picks the parameter and the range switch.
#include "params/ptable.h"
#include "tools/units.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    int id = data[0] % NUM_PARAMS;
    double values[NUM_PARAMS];
    for (int i = 0; i < NUM_PARAMS; ++i) values[i] = PD[i].def;
    values[pid::Range] = (data[0] / NUM_PARAMS) % 3;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string err;
    double v = 0;
    if (oeqtool::parseValue(id, text, values, v, err)) {
        if (!std::isfinite(v) || v < PD[id].min || v > PD[id].max) {
            std::fprintf(stderr, "fuzz check failed: \"%s\" -> %.17g for %s\n", text.c_str(), v,
                         PD[id].name);
            std::abort();
        }
    } else if (err.empty()) {
        std::fprintf(stderr, "fuzz check failed: refused without a message\n");
        std::abort();
    }
    oeqtool::findParam(text, err);
    return 0;
}
