// How the command-line tools repeat what a user typed in a message: at most one line
// of it, and not much of that, so a pasted file or a runaway value leaves the message
// readable.
#pragma once

#include <cstddef>
#include <string>

namespace oeqtool {

// The text up to its first line break and at most `most` bytes of it, cut before a
// UTF-8 sequence rather than inside one; "..." marks anything left out.
inline std::string excerpt(const std::string& text, size_t most = 60) {
    size_t end = text.find_first_of("\r\n");
    if (end == std::string::npos) end = text.size();
    bool cut = end < text.size();
    if (end > most) {
        end = most;
        // Continuation bytes are 10xxxxxx: step back to the start of the sequence.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        cut = true;
    }
    return cut ? text.substr(0, end) + "..." : text.substr(0, end);
}

} // namespace oeqtool
