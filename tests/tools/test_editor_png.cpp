// oeq-editor-png run as a user runs it: the PNG it writes has the size the plugin gives
// its editor window for the same width, and a width no host can give is refused with
// a message that names the range.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the tool with args; its exit status, with stderr into *err.
int run(const std::string& args, std::string* err = nullptr) {
    const std::string cmd = std::string("\"") + OEQ_EDITOR_PNG + "\" --plugin \"" + OEQ_CLAP_FILE +
                            "\" " + args + " 2>&1 >/dev/null";
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return -1;
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, f)) out += buf;
    const int st = pclose(f);
    if (err) *err = out;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Width and height from a PNG's header chunk; 0 x 0 when the file is not a PNG.
void pngSize(const std::string& path, uint32_t& w, uint32_t& h) {
    std::ifstream in(path, std::ios::binary);
    unsigned char b[24] = {};
    w = h = 0;
    if (!in.read(reinterpret_cast<char*>(b), sizeof b) || b[1] != 'P' || b[12] != 'I') return;
    w = uint32_t(b[16]) << 24 | uint32_t(b[17]) << 16 | uint32_t(b[18]) << 8 | b[19];
    h = uint32_t(b[20]) << 24 | uint32_t(b[21]) << 16 | uint32_t(b[22]) << 8 | b[23];
}

TEST(EditorPng, WritesTheWindowSizeOfTheWidth) {
    // The plugin's adjusted sizes for these widths (its size negotiation gives the same).
    const uint32_t cases[][2] = {{700, 347}, {701, 347}, {1000, 495}, {2599, 1287}, {2600, 1287}};
    const std::string out = testing::TempDir() + "oeq-editor-png-size.png";
    for (auto c : cases) {
        std::remove(out.c_str());
        ASSERT_EQ(run("-w " + std::to_string(c[0]) + " -o \"" + out + "\""), 0) << c[0];
        uint32_t w, h;
        pngSize(out, w, h);
        EXPECT_EQ(w, c[0]);
        EXPECT_EQ(h, c[1]) << "width " << c[0];
    }
    std::remove(out.c_str());
}

TEST(EditorPng, RefusesAWidthOutsideTheHostsRange) {
    for (const char* w : {"699", "2601", "100", "8000", "wide"}) {
        std::string err;
        EXPECT_EQ(run(std::string("-w ") + w + " -o /dev/null", &err), 2) << w;
        EXPECT_NE(err.find("from 700 to 2600"), std::string::npos) << err;
    }
}

// The Channels switch is set like any other parameter, and the stereo panel can be
// hovered; a mode that does not exist is refused with the names it could be.
TEST(EditorPng, TakesTheChannelsAndHoversTheStereoPanel) {
    const std::string out = testing::TempDir() + "oeq-editor-png-channels.png";
    EXPECT_EQ(run("-s channels=side --hover 60 -o \"" + out + "\""), 0);
    uint32_t w, h;
    pngSize(out, w, h);
    EXPECT_EQ(w, 1400u);
    std::remove(out.c_str());
    std::string err;
    EXPECT_NE(run("-s channels=front -o /dev/null", &err), 0);
    EXPECT_NE(err.find("Channels: \"front\" is not one of its positions; use stereo, mid, side"),
              std::string::npos)
        << err;
}

// The state file is read as the renderer reads it: a named pipe with no writer, a
// device or a folder ends the run with a message instead of blocking or reading on,
// and no picture is written.
TEST(EditorPng, RefusesAStateThatIsNotAFile) {
    const std::string fifo = testing::TempDir() + "oeq-editor-png-state.fifo";
    const std::string out = testing::TempDir() + "oeq-editor-png-state.png";
    std::remove(fifo.c_str());
    std::remove(out.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& state : {fifo, std::string("/dev/zero"), testing::TempDir()}) {
        std::string err;
        EXPECT_EQ(run("--state \"" + state + "\" -o \"" + out + "\"", &err), 1) << state;
        EXPECT_NE(err.find("cannot read state file"), std::string::npos) << err;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << state;
    }
    std::remove(fifo.c_str());
}

} // namespace
