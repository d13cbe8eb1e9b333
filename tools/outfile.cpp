#include "tools/outfile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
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

// The signals that end a program unless it catches them and that a user or the system
// sends to a command: a kill, Ctrl-C, a closed terminal, Ctrl-\ and a reader that went
// away (a pipe closed under the progress or --list output).
constexpr int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE};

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

// Holds those signals off for its lifetime, so that a file and its slot come and go
// together, and a file being overwritten is whole again before the program ends: a
// signal in between is delivered when the hold ends.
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

// A file descriptor that closes itself.
struct Fd {
    int fd;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int release() { return std::exchange(fd, -1); }
};

// What a file of this type is, in a message.
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a regular file";
}

// The file that writing to path replaces: path itself, or the end of the symbolic
// link(s) it is; looked at with lstat and stat only, so a pipe or device is never
// opened. False with a message for what must not be replaced (see create()).
bool resolveTarget(const std::string& path, bool force, std::string& file, std::string& err) {
    file = path;
    struct stat st;
    // Nothing there (or a folder on the way the user cannot search): the creation of
    // the temporary file says what is wrong, if anything.
    if (lstat(path.c_str(), &st) != 0) return true;
    std::string via; // ", a link to 'file'" for a link
    if (S_ISLNK(st.st_mode)) {
        char* real = realpath(path.c_str(), nullptr);
        if (!real) {
            const int e = errno;
            std::vector<char> to(SLOT_BYTES);
            const ssize_t n = readlink(path.c_str(), to.data(), to.size() - 1);
            const std::string link =
                "it is a symbolic link to '" + std::string(to.data(), n > 0 ? size_t(n) : 0) + "'";
            // As cp: a link to nothing is not written through (the file would appear
            // wherever the link points, perhaps not where the user thinks).
            err = "cannot write '" + path + "': " + link +
                  (e == ENOENT ? ", which does not exist" : ": " + std::string(std::strerror(e)));
            return false;
        }
        file = real;
        std::free(real);
        if (stat(file.c_str(), &st) != 0) {
            err = "cannot write '" + path + "': " + std::strerror(errno);
            return false;
        }
        via = ", a link to '" + file + "'";
    }
    if (!S_ISREG(st.st_mode)) {
        err = "cannot write '" + path + "'" + via + ": it is " + kindOf(st.st_mode) +
              ", not a file; name a file";
        return false;
    }
    if (force) return true;
    // Asked as the user the program runs as; a read-only file system is left to the
    // creation of the temporary file, which names it.
    if (faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 ||
        (errno != EACCES && errno != EPERM))
        return true;
    err = "cannot replace '" + path + "'" + via + ": " + std::strerror(errno) +
          " (the file is read-only; --force replaces it)";
    return false;
}

} // namespace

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

bool ReplacingFile::create(bool force, std::string& err) {
    force_ = force;
    if (!resolveTarget(path_, force, file_, err)) return false;
    const std::string dir = folderOf(file_);
    const std::string tmpl = dir + "." + file_.substr(dir.size()) + ".part-XXXXXX";
    auto failed = [&](int e) {
        err = "cannot write '" + path_ + "': cannot create a file in '" +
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
    // Looked at again: what is there now is what gets replaced.
    struct stat st;
    bool inPlace = false;
    if (lstat(file_.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
            err = "cannot write '" + path_ + "': it is now " + kindOf(st.st_mode) + ", not a file";
            return false;
        }
        inPlace = S_ISREG(st.st_mode) && st.st_nlink > 1;
    }
    switch (inPlace ? overwrite(err) : Overwrite::NotOpened) {
    case Overwrite::Done:
        unlink(temp_.c_str());
        break;
    case Overwrite::Failed:
        return false;
    case Overwrite::NotOpened:
        takePermissions(temp_, file_);
        if (std::rename(temp_.c_str(), file_.c_str()) != 0) {
            err = "cannot write '" + path_ + "': " + std::strerror(errno);
            return false;
        }
        break;
    }
    g_used[slot_] = 0;
    slot_ = -1;
    temp_.clear();
    return true;
}

ReplacingFile::Overwrite ReplacingFile::overwrite(std::string& err) {
    auto failed = [&](int e, const char* state) {
        err = "cannot write '" + path_ + "': " + std::strerror(e) + state;
        return Overwrite::Failed;
    };
    const char* asItWas = " (the existing file is left as it was)";
    Fd out(open(file_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (out.fd < 0) {
        // As cp --force: a file that cannot be opened for writing is replaced instead.
        if (force_ && (errno == EACCES || errno == EPERM)) return Overwrite::NotOpened;
        return failed(errno, asItWas);
    }
    const Fd in(open(temp_.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat is, os;
    if (in.fd < 0 || fstat(in.fd, &is) != 0 || fstat(out.fd, &os) != 0)
        return failed(errno, asItWas);
    if (!S_ISREG(os.st_mode)) return failed(EINVAL, asItWas);
    // The whole new length reserved before a byte is written: a full disk or quota
    // fails here, with the old content intact. A file system without reservations
    // (EOPNOTSUPP) is written without.
    if (is.st_size > 0 && fallocate(out.fd, FALLOC_FL_KEEP_SIZE, 0, is.st_size) != 0 &&
        errno != EOPNOTSUPP)
        return failed(errno, asItWas);
    const char* lost = " (the file is incomplete)";
    std::vector<char> buf(1 << 16);
    off_t at = 0;
    for (;;) {
        const ssize_t n = read(in.fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(errno, lost);
        if (n == 0) break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = pwrite(out.fd, buf.data() + done, size_t(n - done), at);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return failed(errno, lost);
            done += w;
            at += w;
        }
    }
    if (ftruncate(out.fd, at) != 0 || close(out.release()) != 0) return failed(errno, lost);
    return Overwrite::Done;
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
