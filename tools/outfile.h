// Files the renderer writes (the audio and the saved state): each is written under a
// hidden temporary name beside its target and renamed over it only when complete, so a
// failed or interrupted run leaves an existing file at the target as it was, and no
// temporary file behind.
#pragma once

#include <string>

namespace oeqtool {

// Whether the file at path may be replaced, checked before anything is rendered. An
// existing file the user could not write (mode 444, or another user's) is refused as
// cp refuses it, unless force; so is a folder. Nothing there yet is fine: the folder
// is checked by creating the temporary file. False with a message naming path.
bool mayReplace(const std::string& path, bool force, std::string& err);

// Makes SIGTERM, SIGINT and SIGHUP remove the temporary file of every ReplacingFile in
// progress, then end the program by the same signal (so its parent sees the status
// of that signal, 128 + its number in a shell). A signal that was ignored when the
// program started (a background job's SIGINT) stays ignored. Call once, early.
void removePartsOnSignals();

class ReplacingFile {
public:
    explicit ReplacingFile(std::string target) : target_(std::move(target)) {}
    ~ReplacingFile() { discard(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file ".NAME.part-XXXXXX" in the target's folder; false
    // with a message naming the target.
    bool create(std::string& err);
    const std::string& temp() const { return temp_; }
    // Renames the temporary file over the target; false with a message. A file that is
    // replaced keeps its permissions (and, where the user may set it, its owner); a
    // new one gets those of any new file (0666 less the umask).
    bool commit(std::string& err);
    // Removes the temporary file (an existing target stays as it was).
    void discard();

private:
    std::string target_;
    std::string temp_;
    int slot_ = -1; // where the signal handlers find temp_
};

} // namespace oeqtool
