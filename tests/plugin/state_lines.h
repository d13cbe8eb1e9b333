// Damaged state lines, for the state tests through CLAP and through the VST3 bridge: a
// state cut off after an equals sign, a key that is a name, a NUL byte where a digit
// should be. A line whose key or value holds no number sets nothing (its parameter
// takes its default, as when the line is missing), while the rules for numbers stay
// those every saved state was read by.
#pragma once

#include <string>
#include <vector>

namespace oeqstatelines {

// What each case loads before: every parameter off its default and the editor width at
// 2000, so that the text saved after the case's load shows what the load set.
inline std::string movedState() {
    std::string s;
    for (int id = 0; id < 16; ++id) s += std::to_string(id) + "=0.75\n";
    return s + "16=1\n1000=2000\n";
}

struct Case {
    const char* what;
    std::string text;
    // The lines of the saved state after the load that differ from a fresh instance's
    // ("1000=2000": the width the state does not set stays as it was).
    std::vector<std::string> saved;
};

inline std::vector<Case> cases() {
    const std::vector<std::string> width = {"1000=2000"};
    auto plus = [&](std::vector<std::string> lines) {
        lines.push_back("1000=2000");
        return lines;
    };
    return {
        {"cut off after 13= (the EQ stays on)",
         "0=1\n1=2\n2=-1\n3=7\n4=2\n5=3\n6=1\n7=9\n8=-2\n9=4\n10=6\n11=0.5\n12=3\n13=",
         plus({"0=1", "1=2", "2=-1", "3=7", "4=2", "5=3", "6=1", "7=9", "8=-2", "9=4", "10=6",
               "11=0.5", "12=3"})},
        {"3= (Mid 1 Q stays at its default)", "3=\n", width},
        {"14= (the range stays at +/-12)", "14=\n15=-6\n", plus({"15=-6"})},
        {"13= cut off with a carriage return", "15=2\r\n13=\r\n", plus({"15=2"})},
        {"1000= (the width stays)", "1000=\n", width},
        {"1000=abc", "1000=abc\n", width},
        {"a NUL byte before 16=1",
         std::string("15=1\n\0"
                     "16=1\n",
                     11),
         plus({"15=1"})},
        {"a key without digits", "x=2\n", width},
        {"a name as the key", "mid2.gain=+3 dB\n", width},
        {"no key", "=5\n+=1\n-=1\n \t=1\n", width},
        {"values that are no number", "15=abc\n15=-\n15=.\n15=e3\n15= \n15=+\n", width},
        {"a damaged line between good ones", "15=-6\n13=\n3=2\n", plus({"3=2", "15=-6"})},
        // Numbers are read as before: up to the first character that cannot continue
        // them, the key with white space and a sign before it.
        {"text after a number", "15=-6 dB\n3x=2\n", plus({"3=2", "15=-6"})},
        {"white space and sign", "  +15 =  -6\n", plus({"15=-6"})},
        {"a comma ends the number", "15=-6,5\n", plus({"15=-6"})},
        {"clamped", "0=9\n15=-1e300\n", plus({"0=5", "15=-24"})},
        {"unknown keys and non-finite values", "99=1\n15=1e999\n3=nan\n1000=inf\n", width},
    };
}

// text with each of lines ("id=value") in place of the line of the same id.
inline std::string withLines(const std::string& text, const std::vector<std::string>& lines) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line = text.substr(pos, end - pos);
        pos = end;
        const std::string key = line.substr(0, line.find('=') + 1);
        for (const std::string& l : lines)
            if (l.compare(0, key.size(), key) == 0) line = l + "\n";
        out += line;
    }
    return out;
}

} // namespace oeqstatelines
