// Text conversions between the CLAP side (UTF-8) and the VST3 side (UTF-16 strings of
// fixed capacity, and 8-bit class information fields).
#pragma once

#include <cstddef>

#include "vst3/sdk.h"

namespace oeqvst {

// Copies the UTF-8 text `src` (null allowed: empty) into the UTF-16 buffer `dst` of
// `cap` units, always terminated; truncated before a character that does not fit.
// Invalid bytes become U+FFFD.
void toUtf16(const char* src, Steinberg::Vst::TChar* dst, size_t cap);

// Copies the terminated UTF-16 text `src` (null allowed: empty) into `dst` of `cap`
// bytes as UTF-8, always terminated; truncated before a character that does not fit.
void toUtf8(const Steinberg::Vst::TChar* src, char* dst, size_t cap);

// Copies `src` (null allowed) into the byte field `dst` of `cap` bytes, always
// terminated, truncated before a UTF-8 character that does not fit.
void copyText(const char* src, char* dst, size_t cap);

} // namespace oeqvst
