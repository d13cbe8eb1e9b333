#include "params/statetext.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "params/numtext.h"
#include "params/ptable.h"

std::string stateText(const double* values) {
    std::string text;
    text.reserve(1024);
    char num[40];
    for (int id = 0; id < NUM_PARAMS; ++id) {
        numtext::formatG17(values[id], num, sizeof num);
        text += std::to_string(id);
        text += '=';
        text += num;
        text += '\n';
    }
    return text;
}

namespace {

// Reads one line "key=value" (line is changed): the key as strtol reads it (white space
// and a sign before it allowed, reading stops at the first non-digit), the value as
// strtod in the C locale (reading stops at the first character that cannot continue
// the number, so a trailing carriage return is harmless). False when the line has no
// equals sign, or when the key or the value holds no number at all: a state cut off
// after "13=", or a line whose key is a name, then sets nothing. Reading stops at an
// embedded NUL as at any other such character.
bool readLine(std::string& line, long& key, double& value) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    line[eq] = '\0';
    char* keyEnd = nullptr;
    key = std::strtol(line.c_str(), &keyEnd, 10);
    if (keyEnd == line.c_str()) return false;
    const char* v = line.c_str() + eq + 1;
    const char* stop = nullptr;
    value = numtext::parseDouble(v, &stop);
    return stop != v;
}

} // namespace

void parseState(const char* text, size_t size, double* values) {
    bool seen[NUM_PARAMS] = {};
    std::string line;
    size_t pos = 0;
    while (pos < size) {
        const char* nl = static_cast<const char*>(std::memchr(text + pos, '\n', size - pos));
        size_t end = nl ? size_t(nl - text) : size;
        line.assign(text + pos, end - pos);
        pos = end + 1;
        long key = 0;
        double v = 0;
        if (!readLine(line, key, v)) continue;
        if (key < 0 || key >= NUM_PARAMS || !std::isfinite(v)) continue;
        values[key] = clampParam(int(key), v);
        seen[key] = true;
    }
    for (int id = 0; id < NUM_PARAMS; ++id)
        if (!seen[id]) values[id] = PD[id].def;
}

std::string editorWidthLine(double width) {
    char num[40];
    numtext::formatG17(width, num, sizeof num);
    return std::to_string(EDITOR_WIDTH_KEY) + '=' + num + '\n';
}

bool parseEditorWidth(const char* text, size_t size, double* width) {
    bool found = false;
    std::string line;
    for (size_t pos = 0; pos < size;) {
        const char* nl = static_cast<const char*>(std::memchr(text + pos, '\n', size - pos));
        const size_t end = nl ? size_t(nl - text) : size;
        line.assign(text + pos, end - pos);
        pos = end + 1;
        long key = 0;
        double v = 0;
        if (!readLine(line, key, v) || key != EDITOR_WIDTH_KEY) continue;
        if (std::isfinite(v)) *width = v, found = true;
    }
    return found;
}

std::vector<int> unreadStateLines(const char* text, size_t size) {
    std::vector<int> lines;
    std::string line;
    size_t pos = 0;
    for (int number = 1; pos < size; ++number) {
        const char* nl = static_cast<const char*>(std::memchr(text + pos, '\n', size - pos));
        size_t end = nl ? size_t(nl - text) : size;
        line.assign(text + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue; // blank
        // "id=value": a parameter id (or the editor width's key), a finite number,
        // nothing after it.
        size_t eq = line.find('=');
        bool ok = eq != std::string::npos && eq > 0 && eq <= 4 &&
                  line.find_first_not_of("0123456789") == eq;
        if (ok) {
            const int key = std::atoi(line.substr(0, eq).c_str());
            ok = key < NUM_PARAMS || key == EDITOR_WIDTH_KEY;
        }
        if (ok) {
            const char* v = line.c_str() + eq + 1;
            const char* stop = nullptr;
            double x = numtext::parseDouble(v, &stop);
            while (*stop == ' ' || *stop == '\t') ++stop;
            ok = stop != v && std::isfinite(x) && size_t(stop - line.c_str()) == line.size();
        }
        if (!ok) lines.push_back(number);
    }
    return lines;
}
