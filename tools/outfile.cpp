#include "tools/outfile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace oeqtool {
namespace {

// The temporary files in progress, where a signal handler can read them: a handler may
// only touch memory it needs no lock for, so the names live in fixed slots and a slot
// is published (used set) only after its name is complete. The renderer has at most
// two files in progress (the audio and the state).
constexpr int SLOTS = 4;
constexpr size_t SLOT_BYTES = 4096; // PATH_MAX: no longer name reaches the file system
char g_name[SLOTS][SLOT_BYTES];
volatile sig_atomic_t g_used[SLOTS];

constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

sigset_t handledSignals() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : SIGNALS) sigaddset(&s, sig);
    return s;
}

// Removes the files in progress, then lets the signal do what it would have done:
// with the default action back in place the signal raised again stays pending while
// this handler runs (it is blocked here) and ends the program as it returns.
void onSignal(int sig) {
    for (int i = 0; i < SLOTS; ++i)
        if (g_used[i]) unlink(g_name[i]);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

// Holds the three signals off for its lifetime, so that a file and its slot come and
// go together: a signal in between is delivered when the hold ends.
class HoldSignals {
public:
    HoldSignals() {
        const sigset_t s = handledSignals();
        pthread_sigmask(SIG_BLOCK, &s, &old_);
    }
    ~HoldSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

private:
    sigset_t old_;
};

std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Gives the temporary file the permissions the target will have: those of the file it
// replaces (its owner too where the user may set it: root, or a group of the user's),
// else those of a new file.
void takePermissions(const std::string& temp, const std::string& target) {
    struct stat st;
    mode_t mode;
    if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        if (st.st_uid != geteuid() || st.st_gid != getegid()) {
            // Failing either is no error: the file is then the user's own.
            [[maybe_unused]] bool owned = chown(temp.c_str(), st.st_uid, st.st_gid) == 0 ||
                                          chown(temp.c_str(), uid_t(-1), st.st_gid) == 0;
        }
        mode = st.st_mode & 07777; // after chown, which clears the set-id bits
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    chmod(temp.c_str(), mode);
}

} // namespace

bool mayReplace(const std::string& path, bool force, std::string& err) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return true;
    if (S_ISDIR(st.st_mode)) {
        err = "cannot write '" + path + "': it is a folder";
        return false;
    }
    if (force) return true;
    // Asked as the user the program runs as; a read-only file system is left to the
    // creation of the temporary file, which names it.
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ||
        (errno != EACCES && errno != EPERM))
        return true;
    err = "cannot replace '" + path + "': " + std::strerror(errno) +
          " (the file is read-only; --force replaces it)";
    return false;
}

void removePartsOnSignals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sa.sa_mask = handledSignals(); // one handler at a time
    for (int sig : SIGNALS) {
        struct sigaction was;
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

bool ReplacingFile::create(std::string& err) {
    const std::string dir = folderOf(target_);
    const std::string tmpl = dir + "." + target_.substr(dir.size()) + ".part-XXXXXX";
    auto failed = [&](int e) {
        err = "cannot write '" + target_ + "': cannot create a file in '" +
              (dir.empty() ? std::string(".") : dir) + "': " + std::strerror(e);
        return false;
    };
    if (tmpl.size() >= SLOT_BYTES) return failed(ENAMETOOLONG);
    HoldSignals hold;
    int slot = 0;
    while (slot < SLOTS && g_used[slot]) ++slot;
    if (slot == SLOTS) return failed(EMFILE);
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return failed(errno);
    close(fd);
    std::memcpy(g_name[slot], name.data(), name.size());
    g_used[slot] = 1;
    slot_ = slot;
    temp_ = name.data();
    return true;
}

bool ReplacingFile::commit(std::string& err) {
    HoldSignals hold;
    takePermissions(temp_, target_);
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        err = "cannot write '" + target_ + "': " + std::strerror(errno);
        return false;
    }
    g_used[slot_] = 0;
    slot_ = -1;
    temp_.clear();
    return true;
}

void ReplacingFile::discard() {
    if (temp_.empty()) return;
    HoldSignals hold;
    unlink(temp_.c_str());
    g_used[slot_] = 0;
    slot_ = -1;
    temp_.clear();
}

} // namespace oeqtool
