#include "editor/prefs.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cvw {
namespace {

int64_t monotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Longest key an item may carry; a longer run of letters makes the item fail.
constexpr int MAX_KEY = 31;
// Largest preference file read, bytes; a larger one is not ours and is left alone.
constexpr off_t MAX_FILE = 64 * 1024;

} // namespace

std::string prefDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/corvane";
    const char* home = std::getenv("HOME");
    if (home) return std::string(home) + "/.config/corvane";
    return std::string();
}

void prefsRead(std::FILE* f, unsigned char* p) {
    char key[MAX_KEY + 1];
    for (;;) {
        int c;
        while ((c = std::getc(f)) != EOF && isSpace(char(c))) {
        }
        int n = 0;
        while (c >= 'a' && c <= 'z' && n < MAX_KEY) {
            key[n++] = char(c);
            c = std::getc(f);
        }
        key[n] = 0;
        if (n == 0 || c != '=') return;
        while ((c = std::getc(f)) != EOF && isSpace(char(c))) {
        }
        if (c == '+' || c == '-') c = std::getc(f);
        if (c < '0' || c > '9') return;
        // Any non-zero digit makes the value non-zero, however many digits follow.
        bool nonZero = false;
        for (; c >= '0' && c <= '9'; c = std::getc(f)) nonZero |= c != '0';
        if (c != EOF) std::ungetc(c, f);
        if (std::strcmp(key, "tips") == 0) p[PREF_TIPS] = nonZero;
        if (std::strcmp(key, "bands") == 0) p[PREF_BANDS] = nonZero;
        if (std::strcmp(key, "analyser") == 0) p[PREF_ANALYSER] = nonZero;
    }
}

unsigned char* prefs() {
    static unsigned char p[PREF_COUNT] = {1, 1, 0};
    static bool fileOk = true;
    static int64_t last = 0;
    const int64_t now = monotonicNs();
    if (!fileOk) return p;
    if (last != 0 && now - last <= 1000000000) return p;
    last = now; // a failed attempt counts too
    const std::string dir = prefDir();
    if (dir.empty()) {
        fileOk = false;
        return p;
    }
    // Without waiting (a FIFO or a device in its place would block the host's main
    // thread), and only a regular file of a preference file's size.
    const int fd = open((dir + "/ui.conf").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return p;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_FILE) {
        close(fd);
        return p;
    }
    if (FILE* f = fdopen(fd, "r")) {
        prefsRead(f, p);
        std::fclose(f); // closes fd
    } else {
        close(fd);
    }
    return p;
}

void prefSave() {
    const std::string dir = prefDir();
    if (dir.empty()) return;
    const std::size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0) mkdir(dir.substr(0, slash).c_str(), 0755);
    mkdir(dir.c_str(), 0755);
    const std::string tmp = dir + "/ui.conf.tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return;
    const unsigned char* p = prefs();
    std::fprintf(f, "tips=%d\nbands=%d\nanalyser=%d\n", p[PREF_TIPS] ? 1 : 0, p[PREF_BANDS] ? 1 : 0,
                 p[PREF_ANALYSER] ? 1 : 0);
    std::fclose(f);
    std::rename(tmp.c_str(), (dir + "/ui.conf").c_str());
}

} // namespace cvw
