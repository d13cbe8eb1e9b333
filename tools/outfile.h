// Files the renderer writes (the audio and the saved state): each is written under a
// hidden temporary name beside its target and put in place only when complete, so a
// failed or interrupted run leaves an existing file at the target as it was, and no
// temporary file behind.
//
// The target is treated as cp treats its destination: a symbolic link is followed and
// the file it leads to is replaced (the link stays a link); a file with other hard
// links gets its new content written into it, so every name still reaches it; a
// folder, named pipe, device or socket is refused, before anything is rendered.
#pragma once

#include <string>

namespace oeqtool {

// Makes SIGTERM, SIGINT, SIGHUP, SIGQUIT and SIGPIPE remove the temporary file of every
// ReplacingFile in progress, then end the program by the same signal (so its parent
// sees the status of that signal, 128 + its number in a shell). A signal that was
// ignored when the program started (a background job's SIGINT) stays ignored. Call
// once, early.
void removePartsOnSignals();

class ReplacingFile {
public:
    // path: the name the user gave, used in every message.
    explicit ReplacingFile(std::string path) : path_(std::move(path)) {}
    ~ReplacingFile() { discard(); }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Checks the target and creates the temporary file ".NAME.part-XXXXXX" in the
    // folder of the file to be replaced (the end of a symbolic link). Refused, false
    // with a message naming path: a folder, named pipe, device or socket (through a
    // link too), a link that leads nowhere, and an existing file the user could not
    // write (mode 444, or another user's, as cp refuses it) unless force. Nothing
    // there yet is fine: the folder is checked by creating the temporary file.
    bool create(bool force, std::string& err);
    const std::string& temp() const { return temp_; }
    // Puts the temporary file in place; false with a message, the target as it was.
    // A file with one name is replaced by renaming (it keeps its permissions, and its
    // owner where the user may set it: root, or a group of the user's; a new one gets
    // those of any new file, 0666 less the umask). A file with other hard links is
    // overwritten in place, its space reserved first so that a full disk fails before
    // its content is touched; with force, one the user cannot open for writing is
    // replaced by renaming instead, as cp --force does.
    bool commit(std::string& err);
    // Removes the temporary file (an existing target stays as it was).
    void discard();

private:
    enum class Overwrite { Done, Failed, NotOpened };
    // Writes the temporary file's content into file_ in place.
    Overwrite overwrite(std::string& err);

    std::string path_;
    std::string file_; // the file replaced: path_, or where its links lead
    std::string temp_;
    bool force_ = false;
    int slot_ = -1; // where the signal handlers find temp_
};

} // namespace oeqtool
