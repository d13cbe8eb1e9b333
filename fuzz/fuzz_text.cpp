// libFuzzer target: the plugin's text-to-value conversion (par_t2v) with any text,
// followed by what a host does with the answer: it sends the value back as a
// parameter event, and it asks for the value's text. The first input byte picks the
// parameter id (the three ids past the last parameter must be refused), the second the
// text buffer's size. Nothing may crash; every parameter must stay finite and within its
// range; the text written back must be terminated within the buffer.
#include "fuzz/plugin_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    oeqfuzz::Fixture& f = oeqfuzz::fixture();
    const uint32_t count = f.params->count(f.plugin);
    clap_id id = data[0] % (count + 3);
    uint32_t capacity = data[1] % 64; // 0 .. 63 bytes for value_to_text
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    double v = 0;
    bool ok = f.params->text_to_value(f.plugin, id, text.c_str(), &v);
    // Ids past the last are refused; a text in a unit the parameter does not show may be too.
    if (ok && id >= count) {
        std::fprintf(stderr, "fuzz check failed: text_to_value(%u) answered %d\n", id, ok);
        std::abort();
    }
    if (!ok) return 0;

    oeqhost::InputEvents in;
    oeqhost::OutputEvents out;
    in.pushParam(id, v);
    f.params->flush(f.plugin, in.list(), out.list());
    oeqfuzz::checkParams(f);

    // value_to_text with the raw answer (possibly not finite) and a small buffer;
    // bytes past the capacity must stay untouched.
    char buf[80];
    std::memset(buf, 0x5a, sizeof buf);
    bool shown = f.params->value_to_text(f.plugin, id, v, buf, capacity);
    for (uint32_t i = capacity; i < sizeof buf; ++i)
        if (buf[i] != 0x5a) {
            std::fprintf(stderr, "fuzz check failed: value_to_text wrote past %u bytes\n",
                         capacity);
            std::abort();
        }
    if (shown && capacity > 0 && std::memchr(buf, 0, capacity) == nullptr) {
        std::fprintf(stderr, "fuzz check failed: value_to_text left the text unterminated\n");
        std::abort();
    }
    oeqfuzz::checkAudio(f);
    return 0;
}
