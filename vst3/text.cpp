/*
 * Converts text between UTF-8 and UTF-16 and copies UTF-8 into fixed byte fields. Each function
 * takes a destination and its capacity, and writes nothing when the destination is null or the
 * capacity is zero. Otherwise it copies whole characters only and always leaves a terminator
 * within `cap`. The two helpers decode or measure one UTF-8 character for the public functions.
 */
#include "vst3/text.h"

#include <cstdint>

namespace oeqvst {

namespace {

// Decodes one UTF-8 character at *s and advances past it; U+FFFD for a malformed one.
uint32_t nextUtf8(const unsigned char*& s) {
    uint32_t c = *s++;
    if (c < 0x80) return c;
    int more = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
    if (more < 0) return 0xFFFD;
    // Keeps the payload bits of the lead byte. For C3 A9, more is 1 and the mask is 0x1F, so cp
    // starts at 0x03 and becomes (0x03 << 6) | 0x29 = 0xE9.
    uint32_t cp = c & (0x3F >> more);
    for (int i = 0; i < more; ++i) {
        // A terminator fails this test, so decoding never reads past the end of the string.
        if ((*s & 0xC0) != 0x80) return 0xFFFD; // stops at the terminator too
        cp = (cp << 6) | (*s++ & 0x3F);
    }
    // Surrogate code points and values above U+10FFFF are not valid scalars.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0xFFFD;
    return cp;
}

// Length in bytes of the UTF-8 lead byte's character (1 for anything else).
size_t utf8Length(unsigned char c) {
    return c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC0 && c < 0xE0 ? 2 : 1;
}

} // namespace

void toUtf16(const char* src, Steinberg::Vst::TChar* dst, size_t cap) {
    if (!dst || cap == 0) return;
    size_t n = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src ? src : "");
    while (*s) {
        uint32_t cp = nextUtf8(s);
        if (cp >= 0x10000) {
            // Needs room for two units plus the terminator. With cap 4, a pair fits at n = 1 but
            // not at n = 2.
            if (n + 2 >= cap) break;
            // U+1F600 becomes 0xF600, which gives the pair D83D DE00.
            cp -= 0x10000;
            dst[n++] = Steinberg::Vst::TChar(0xD800 + (cp >> 10));
            dst[n++] = Steinberg::Vst::TChar(0xDC00 + (cp & 0x3FF));
        } else {
            if (n + 1 >= cap) break;
            dst[n++] = Steinberg::Vst::TChar(cp);
        }
    }
    dst[n] = 0;
}

void toUtf8(const Steinberg::Vst::TChar* src, char* dst, size_t cap) {
    if (!dst || cap == 0) return;
    size_t n = 0;
    for (const Steinberg::Vst::TChar* s = src; s && *s; ++s) {
        uint32_t cp = uint16_t(*s);
        // Reading s[1] is in bounds because a non-zero *s is followed by at least the terminator.
        if (cp >= 0xD800 && cp < 0xDC00 && uint16_t(s[1]) >= 0xDC00 && uint16_t(s[1]) < 0xE000) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (uint16_t(s[1]) - 0xDC00);
            ++s;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;
        }
        char b[4];
        size_t len;
        if (cp < 0x80) {
            b[0] = char(cp), len = 1;
        } else if (cp < 0x800) {
            b[0] = char(0xC0 | (cp >> 6)), b[1] = char(0x80 | (cp & 0x3F)), len = 2;
        } else if (cp < 0x10000) {
            b[0] = char(0xE0 | (cp >> 12)), b[1] = char(0x80 | ((cp >> 6) & 0x3F));
            b[2] = char(0x80 | (cp & 0x3F)), len = 3;
        } else {
            b[0] = char(0xF0 | (cp >> 18)), b[1] = char(0x80 | ((cp >> 12) & 0x3F));
            b[2] = char(0x80 | ((cp >> 6) & 0x3F)), b[3] = char(0x80 | (cp & 0x3F)), len = 4;
        }
        // The `>=` keeps one byte free for the terminator.
        if (n + len >= cap) break;
        for (size_t i = 0; i < len; ++i) dst[n++] = b[i];
    }
    dst[n] = 0;
}

void copyText(const char* src, char* dst, size_t cap) {
    if (!dst || cap == 0) return;
    size_t n = 0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src ? src : "");
    while (s[n]) {
        size_t len = utf8Length(s[n]);
        if (n + len >= cap) break;
        // The check on s[n] stops a cut-off sequence at the terminator instead of copying past it.
        for (size_t i = 0; i < len && s[n]; ++i, ++n) dst[n] = char(s[n]);
    }
    dst[n] = 0;
}

} // namespace oeqvst
