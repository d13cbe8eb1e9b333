// oeq-render end to end: the built program, run as a user runs it, over WAV, FLAC and
// AIFF files this test writes with libsndfile, through the built OrvelEQ.clap.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <csignal>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

struct Outcome {
    int status = -1;
    std::string out; // standard output and standard error together
};

std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the renderer (with the plugin built beside it) in directory dir.
Outcome render(const std::string& dir, const std::vector<std::string>& args) {
    std::string cmd =
        "cd " + quote(dir) + " && " + quote(OEQ_RENDER_EXE) + " --plugin " + quote(OEQ_CLAP_FILE);
    for (const std::string& a : args) cmd += " " + quote(a);
    cmd += " 2>&1";
    Outcome r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

struct Audio {
    int channels = 0;
    int rate = 0;
    int format = 0;
    std::vector<float> s; // interleaved
    size_t frames() const { return channels ? s.size() / channels : 0; }
    float at(size_t frame, int c) const { return s[frame * channels + c]; }
};

void writeAudio(const std::string& path, const Audio& a) {
    SF_INFO info{};
    info.channels = a.channels;
    info.samplerate = a.rate;
    info.format = a.format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_float(f, a.s.data(), sf_count_t(a.frames())), sf_count_t(a.frames()));
    sf_close(f);
}

Audio readAudio(const std::string& path) {
    SF_INFO info{};
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return a;
    a.channels = info.channels;
    a.rate = info.samplerate;
    a.format = info.format;
    a.s.resize(size_t(info.frames) * info.channels);
    sf_readf_float(f, a.s.data(), info.frames);
    sf_close(f);
    return a;
}

Audio sine(int channels, int rate, double hz, double amp, size_t frames, int format) {
    Audio a{channels, rate, format, {}};
    a.s.resize(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            a.s[i * channels + c] = float(amp * std::sin(2 * PI * hz * i / rate));
    return a;
}

double rms(const Audio& a, int c, size_t from, size_t to) {
    double s = 0;
    for (size_t i = from; i < to; ++i) s += double(a.at(i, c)) * a.at(i, c);
    return std::sqrt(s / double(to - from));
}

size_t argmaxAbs(const Audio& a, int c) {
    size_t best = 0;
    for (size_t i = 0; i < a.frames(); ++i)
        if (std::fabs(a.at(i, c)) > std::fabs(a.at(best, c))) best = i;
    return best;
}

bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

class Render : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "oeq_render_XXXXXX";
        std::vector<char> b(tmpl.begin(), tmpl.end());
        b.push_back(0);
        ASSERT_NE(mkdtemp(b.data()), nullptr);
        dir = b.data();
    }
    void TearDown() override {
        if (!dir.empty()) std::system(("rm -rf " + quote(dir)).c_str());
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

} // namespace

// A flat setting with the delay compensated leaves an impulse where it was, in each
// channel; keeping the delay moves it by the reported 63 samples and lengthens the file.
TEST_F(Render, ImpulsesStayInPlaceUnlessTheDelayIsKept) {
    Audio in{2, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, std::vector<float>(2 * 4800, 0.f)};
    in.s[2 * 1000] = 0.5f;
    in.s[2 * 2000 + 1] = -0.5f;
    writeAudio(path("imp.wav"), in);

    Outcome r = render(dir, {"imp.wav", "--block", "100"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("latency 63 samples compensated"), std::string::npos) << r.out;
    Audio out = readAudio(path("imp-eq.wav"));
    ASSERT_EQ(out.frames(), 4800u);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.rate, 48000);
    EXPECT_EQ(out.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(argmaxAbs(out, 0), 1000u);
    EXPECT_EQ(argmaxAbs(out, 1), 2000u);
    EXPECT_NEAR(out.at(1000, 0), 0.5, 0.02);
    EXPECT_NEAR(out.at(2000, 1), -0.5, 0.02);

    r = render(dir, {"imp.wav", "kept.wav", "--keep-latency"});
    ASSERT_EQ(r.status, 0) << r.out;
    Audio kept = readAudio(path("kept.wav"));
    ASSERT_EQ(kept.frames(), 4863u);
    EXPECT_EQ(argmaxAbs(kept, 0), 1063u);
    EXPECT_EQ(argmaxAbs(kept, 1), 2063u);
}

// Levels through the plugin: the output level, a mid bell at its centre, the low bell
// cutting at the +/-20 dB range, at 48 and 44.1 kHz, mono and stereo, float and PCM.
TEST_F(Render, SettingsChangeTheLevelByTheirDecibels) {
    struct Case {
        int channels, rate, format;
        double hz;
        std::vector<std::string> sets;
        double wantDb;
        double tolDb;
    } cases[] = {
        {1, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1000, {"out=+6 dB"}, 6.0, 0.02},
        {2,
         48000,
         SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         1000,
         {"mid2.gain=+6 dB", "mid2.freq=1 kHz"},
         6.0,
         0.1},
        {2,
         44100,
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         100,
         {"low.gain=-20 dB", "low.freq=100", "range=20"},
         -20.0,
         0.2},
        {1,
         44100,
         SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         3000,
         {"mid3.freq=3k", "mid3.gain=+4.5dB", "mid3.q=1/3 oct"},
         4.5,
         0.1},
        {2,
         48000,
         SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         1000,
         {"mid2.gain=+6 dB", "mid2.freq=1k", "eq=off"},
         0.0,
         0.02},
        // The same sine in both channels is all mid: the side equaliser leaves it.
        {2,
         48000,
         SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         1000,
         {"channels=mid", "mid2.gain=+6 dB", "mid2.freq=1k"},
         6.0,
         0.1},
        {2,
         48000,
         SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         1000,
         {"channels=side", "mid2.gain=+6 dB", "mid2.freq=1k"},
         0.0,
         0.02},
    };
    for (const Case& c : cases) {
        Audio in = sine(c.channels, c.rate, c.hz, 0.1, size_t(c.rate) / 2, c.format);
        writeAudio(path("s.wav"), in);
        std::vector<std::string> args = {"s.wav", "o.wav"};
        for (const std::string& s : c.sets) args.insert(args.end(), {"--set", s});
        Outcome r = render(dir, args);
        ASSERT_EQ(r.status, 0) << r.out;
        Audio out = readAudio(path("o.wav"));
        ASSERT_EQ(out.frames(), in.frames());
        ASSERT_EQ(out.channels, c.channels);
        size_t from = in.frames() / 4, to = in.frames(); // past the filters' settling
        for (int ch = 0; ch < c.channels; ++ch) {
            double db = 20 * std::log10(rms(out, ch, from, to) / rms(in, ch, from, to));
            EXPECT_NEAR(db, c.wantDb, c.tolDb)
                << c.sets[0] << " at " << c.hz << " Hz, channel " << ch;
        }
    }
}

// The host's block size changes nothing: one frame at a time, odd sizes and long
// blocks give the same samples.
TEST_F(Render, BlockSizeDoesNotChangeTheResult) {
    writeAudio(path("n.wav"), sine(2, 44100, 997, 0.3, 22050, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    std::vector<std::string> sets = {"--set", "mid2.gain=+6 dB", "--set", "low.gain=-3 dB",
                                     "--set", "high.freq=8k",    "--set", "high.gain=+2 dB",
                                     "--set", "out=-3 dB"};
    std::vector<Audio> outs;
    for (const char* b : {"1", "7", "100", "4096"}) {
        std::vector<std::string> args = {"n.wav", std::string("b") + b + ".wav", "--block", b};
        args.insert(args.end(), sets.begin(), sets.end());
        Outcome r = render(dir, args);
        ASSERT_EQ(r.status, 0) << r.out;
        outs.push_back(readAudio(path(std::string("b") + b + ".wav")));
        ASSERT_EQ(outs.back().frames(), 22050u);
    }
    for (size_t k = 1; k < outs.size(); ++k) EXPECT_EQ(outs[k].s, outs[0].s) << "block case " << k;
}

// The file type follows the output name (else the input), float by default, with
// FLAC (which has no float samples) at 24 bits, and --bits for PCM.
TEST_F(Render, FormatsFollowTheFiles) {
    writeAudio(path("m.flac"), sine(1, 44100, 440, 0.2, 4410, SF_FORMAT_FLAC | SF_FORMAT_PCM_16));
    writeAudio(path("a.aiff"), sine(2, 96000, 440, 0.2, 9600, SF_FORMAT_AIFF | SF_FORMAT_PCM_24));
    struct Case {
        std::vector<std::string> args;
        const char* out;
        int format, channels, rate;
        size_t frames;
    } cases[] = {
        {{"m.flac"}, "m-eq.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1, 44100, 4410},
        {{"m.flac", "--bits", "16"},
         "m-eq.flac",
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
         1,
         44100,
         4410},
        {{"a.aiff"}, "a-eq.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, 96000, 9600},
        {{"a.aiff", "x.wav", "--bits", "24"},
         "x.wav",
         SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         2,
         96000,
         9600},
        // At 96 kHz the plugin runs at the host rate: no delay to keep.
        {{"a.aiff", "k.wav", "--keep-latency"},
         "k.wav",
         SF_FORMAT_WAV | SF_FORMAT_FLOAT,
         2,
         96000,
         9600},
    };
    for (const Case& c : cases) {
        Outcome r = render(dir, c.args);
        ASSERT_EQ(r.status, 0) << r.out;
        Audio out = readAudio(path(c.out));
        EXPECT_EQ(out.format, c.format) << c.out;
        EXPECT_EQ(out.channels, c.channels) << c.out;
        EXPECT_EQ(out.rate, c.rate) << c.out;
        EXPECT_EQ(out.frames(), c.frames) << c.out;
        EXPECT_GT(rms(out, 0, 0, out.frames()), 0.1) << c.out;
    }
}

// Every failure exits non-zero with a message that says what is wrong, and writes no
// output file.
TEST_F(Render, ErrorsExitNonZeroWithAMessage) {
    writeAudio(path("ok.wav"), sine(2, 48000, 440, 0.2, 480, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    writeAudio(path("six.wav"),
               Audio{6, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<float>(60, 0.f)});
    FILE* t = std::fopen(path("text.wav").c_str(), "w");
    std::fputs("not audio at all\n", t);
    std::fclose(t);
    struct Case {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"missing.wav", "e.wav"}, "cannot open 'missing.wav'"},
        {{"text.wav", "e.wav"}, "not a WAV, FLAC or AIFF file"},
        {{"six.wav", "e.wav"}, "6 channels"},
        {{"ok.wav", "e.mp3"}, "unsupported output format '.mp3'"},
        {{"ok.wav", "e.wav", "--set", "treble=+3 dB"}, "unknown parameter \"treble\""},
        {{"ok.wav", "e.wav", "--set", "mid2.gain=+15 dB"}, "-12.0 dB to +12.0 dB"},
        {{"ok.wav", "e.wav", "--set", "mid1.freq=5 kHz"}, "20 Hz to 2.00 kHz"},
        {{"ok.wav", "e.wav", "--state", "nothing.txt"}, "cannot open state file 'nothing.txt'"},
        {{"ok.wav", "e.wav", "--frobnicate"}, "unknown option --frobnicate"},
        {{"ok.wav", "ok.wav"}, "is the input file"},
        // Every file to be written is checked before anything is rendered.
        {{"ok.wav", "e.wav", "--save-state", "nofolder/s.txt"},
         "cannot write 'nofolder/s.txt': cannot create a file in 'nofolder/'"},
        {{"ok.wav", "e.wav", "--save-state", "e.wav"}, "is also the --save-state file"},
        {{"ok.wav", "e.wav", "--save-state", "ok.wav"}, "is the input file"},
        {{"ok.wav", "nofolder/e.wav"}, "cannot create a file in 'nofolder/'"},
        // A runaway value is quoted in part, on one line.
        {{"ok.wav", "e.wav", "--set", "mid2.gain=" + std::string(100000, '7')},
         "Mid 2: Gain: 777777777"},
        {{"ok.wav", "e.wav", "--set", std::string(100000, 'x') + "\nmore=1"}, "unknown parameter"},
    };
    for (const Case& c : cases) {
        Outcome r = render(dir, c.args);
        EXPECT_NE(r.status, 0) << c.says;
        EXPECT_NE(r.out.find("error: "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_FALSE(exists(path("e.wav")) || exists(path("e.mp3"))) << c.says;
        EXPECT_LT(r.out.size(), 400u) << c.says;
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out; // one line
    }
    Outcome r = render(dir, {"ok.wav", "e.wav", "--plugin", path("none.clap")});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("plugin not found"), std::string::npos) << r.out;
}

// --list shows values and the plugin's texts, --curve the 160-point response, and a
// state saved by one run sets up the next.
TEST_F(Render, ListCurveAndStateFiles) {
    Outcome r = render(dir, {"--set", "mid2.gain=+3 dB", "--set", "low.freq=160", "--list"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Mid 2: Gain"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("+3.0 dB"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("160 Hz bell (both buttons)"), std::string::npos) << r.out;
    EXPECT_FALSE(exists(path("orvel-eq-demo.wav"))); // information only: nothing rendered

    r = render(dir, {"--set", "low.gain=+12 dB", "--curve"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<std::string> lines;
    size_t a = 0;
    for (size_t b; (b = r.out.find('\n', a)) != std::string::npos; a = b + 1)
        lines.push_back(r.out.substr(a, b - a));
    ASSERT_EQ(lines.size(), 161u) << r.out;
    EXPECT_EQ(lines[0], "# hz\tdb");
    EXPECT_EQ(lines[1], "20.00\t11.099");  // the 40 Hz bell's skirt
    EXPECT_EQ(lines[17], "40.08\t12.000"); // its centre
    EXPECT_EQ(lines[160].substr(0, 9), "20000.00\t");

    r = render(dir,
               {"--set", "out=-6 dB", "--set", "mid1.q=Q 2", "--save-state", "s.txt", "--list"});
    ASSERT_EQ(r.status, 0) << r.out;
    r = render(dir, {"--state", "s.txt", "--list"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("-6.0 dB"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Q 2.00"), std::string::npos) << r.out;
}

// With nothing to read the renderer plays its own demo into a file of its own.
TEST_F(Render, DemoNeedsNoInput) {
    Outcome r = render(dir, {});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("built-in demo"), std::string::npos) << r.out;
    Audio out = readAudio(path("orvel-eq-demo.wav"));
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.rate, 48000);
    EXPECT_EQ(out.frames(), 8u * 48000);
    EXPECT_GT(rms(out, 0, 0, out.frames()), 0.01);
    r = render(dir, {"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage:"), std::string::npos);
}

namespace {
// The names in a directory, "." and ".." left out.
std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    std::string cmd = "ls -A " + quote(dir);
    FILE* p = popen(cmd.c_str(), "r");
    char line[512];
    while (p && std::fgets(line, sizeof line, p)) {
        std::string s = line;
        if (!s.empty() && s.back() == '\n') s.pop_back();
        names.push_back(s);
    }
    if (p) pclose(p);
    return names;
}

std::string slurp(const std::string& path) {
    std::string s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// A small tmpfs mounted for one test (the test suite runs as root in CI; anywhere else
// these tests need root as well, and fail saying so rather than pass unseen).
struct SmallMount {
    std::string dir;
    bool ok = false;
    SmallMount(const std::string& at, const char* size) : dir(at) {
        mkdir(dir.c_str(), 0755);
        std::string cmd =
            "mount -t tmpfs -o size=" + std::string(size) + " oeq-test " + quote(dir) + " 2>&1";
        ok = geteuid() == 0 && std::system(cmd.c_str()) == 0;
    }
    bool readOnly() { return std::system(("mount -o remount,ro " + quote(dir)).c_str()) == 0; }
    ~SmallMount() {
        if (ok) std::system(("umount " + quote(dir)).c_str());
        rmdir(dir.c_str());
    }
};
} // namespace

// A render that cannot be written (a full disk, a read-only folder) leaves an existing
// file at the output path as it was, leaves no temporary file, and names the output.
TEST_F(Render, FailedWritesLeaveTheExistingFile) {
    SmallMount full(path("full"), "96k");
    ASSERT_TRUE(full.ok) << "these checks mount a small tmpfs and must run as root";
    const std::string keep = "the user's earlier render\n";
    FILE* f = std::fopen((full.dir + "/out.wav").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(keep.c_str(), f);
    std::fclose(f);

    // The demo is 3 MB of float samples: far more than 96 KiB.
    Outcome r = render(dir, {"-o", "full/out.wav"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("error: cannot write 'full/out.wav'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("left as it was"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(full.dir + "/out.wav"), keep);
    EXPECT_EQ(listDir(full.dir), std::vector<std::string>{"out.wav"});

    ASSERT_TRUE(full.readOnly());
    r = render(dir, {"-o", "full/out.wav"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("error: cannot write 'full/out.wav'"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Read-only file system"), std::string::npos) << r.out;
    EXPECT_EQ(slurp(full.dir + "/out.wav"), keep);
    EXPECT_EQ(listDir(full.dir), std::vector<std::string>{"out.wav"});

    // A render that succeeds replaces the file whole, with nothing left beside it.
    r = render(dir, {"-o", "done.wav", "-s", "out=-6"});
    ASSERT_EQ(r.status, 0) << r.out;
    r = render(dir, {"-o", "done.wav"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(readAudio(path("done.wav")).frames(), 8u * 48000);
    for (const std::string& n : listDir(dir)) EXPECT_EQ(n.find(".part"), std::string::npos) << n;
}

// The clipping advice names the output level that brings the peak under full scale,
// given the level in use; non-finite input samples are counted and rendered as silence;
// a state file's lines the format cannot mean are named.
TEST_F(Render, WarningsThatHelp) {
    Audio loud = sine(1, 48000, 1000, 0.5, 4800, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeAudio(path("loud.wav"), loud);
    for (const char* level : {"0", "-3", "+6"}) {
        Outcome r = render(dir, {"loud.wav", "o.wav", "--bits", "16", "-s", "mid2.freq=1 kHz", "-s",
                                 "mid2.gain=+12", "-s", std::string("out=") + level});
        ASSERT_EQ(r.status, 0) << r.out;
        size_t at = r.out.find("--set \"out=");
        ASSERT_NE(at, std::string::npos) << r.out;
        double advised = std::atof(r.out.c_str() + at + 11);
        // Render again at the advised level: nothing reaches full scale.
        r = render(dir, {"loud.wav", "o.wav", "--bits", "float", "-s", "mid2.freq=1 kHz", "-s",
                         "mid2.gain=+12", "-s", "out=" + std::to_string(advised)});
        ASSERT_EQ(r.status, 0) << r.out;
        Audio out = readAudio(path("o.wav"));
        float peak = 0;
        for (float s : out.s) peak = std::max(peak, std::fabs(s));
        EXPECT_LT(peak, 1.0f) << "advice " << advised << " dB at level " << level;
        EXPECT_GT(peak, 0.97f) << "advice " << advised << " dB at level " << level;
    }

    Audio bad = sine(2, 48000, 440, 0.25, 4800, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    bad.s[100] = NAN;
    bad.s[201] = INFINITY;
    bad.s[3001] = -INFINITY;
    writeAudio(path("bad.wav"), bad);
    Outcome r = render(dir, {"bad.wav", "o.wav"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("holds 3 samples that are not numbers"), std::string::npos) << r.out;
    Audio out = readAudio(path("o.wav"));
    for (float s : out.s) ASSERT_TRUE(std::isfinite(s));

    FILE* f = std::fopen(path("preset.txt").c_str(), "w");
    std::fputs("0=1\nmid2.gain=+3 dB\n\n15=-3\r\n18=1\n3=nan\n", f);
    std::fclose(f);
    r = render(dir, {"--state", "preset.txt", "--list"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("preset.txt line 2 \"mid2.gain=+3 dB\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("preset.txt line 5 \"18=1\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("preset.txt line 6 \"3=nan\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("line 1 "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("line 4 "), std::string::npos) << r.out;
}

namespace {
// The renderer started with fork and exec, so that the test can signal it and see how
// it ended. Its output goes to a log file. With `asNobody` and the test run as
// root (as here and in CI) it runs as the user nobody (uid and gid 65534, through
// setpriv), so that file permissions apply to it as to any user.
struct Started {
    pid_t pid = -1;
    std::string log;
    Started(const std::string& dir, const std::string& logPath,
            const std::vector<std::string>& args, bool asNobody = false)
        : log(logPath) {
        std::vector<std::string> argv;
        std::string exe = OEQ_RENDER_EXE, clap = OEQ_CLAP_FILE;
        if (asNobody && geteuid() == 0) {
            argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
            // The build folder may sit inside a private one: the user runs copies from a
            // folder anyone may read (one for the whole test program).
            static const std::string bin = [] {
                char t[] = "/tmp/oeq-render-bin-XXXXXX";
                if (!mkdtemp(t) || chmod(t, 0755) != 0) return std::string();
                const std::string b = t;
                const std::string cmd =
                    std::string("cp '") + OEQ_RENDER_EXE + "' '" + OEQ_CLAP_FILE + "' '" + b + "'";
                return std::system(cmd.c_str()) == 0 ? b : std::string();
            }();
            if (!bin.empty()) exe = bin + "/oeq-render", clap = bin + "/OrvelEQ.clap";
        }
        argv.insert(argv.end(), {exe, "--plugin", clap});
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv) cargv.push_back(&a[0]);
        cargv.push_back(nullptr);
        pid = fork();
        if (pid != 0) return;
        // The child: as a shell starts a command in the foreground, with the signals
        // at their defaults whatever the test runner set, and no core file for SIGQUIT.
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) signal(sig, SIG_DFL);
        const struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    // Waits for the end; the raw wait status.
    int wait() {
        int st = 0;
        if (pid > 0 && waitpid(pid, &st, 0) != pid) st = -1;
        pid = -1;
        return st;
    }
    // Exit status 0..255, or -1 when the run did not end by exiting.
    int exitStatus() {
        int st = wait();
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    std::string output() const { return slurp(log); }
    ~Started() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            wait();
        }
    }
};

// The temporary files beside a target named name in dir.
std::vector<std::string> partsOf(const std::string& dir, const std::string& name) {
    std::vector<std::string> parts;
    DIR* d = opendir(dir.c_str());
    while (const dirent* e = d ? readdir(d) : nullptr) {
        const std::string n = e->d_name;
        if (n.rfind("." + name + ".part-", 0) == 0) parts.push_back(n);
    }
    if (d) closedir(d);
    return parts;
}

void writeText(const std::string& path, const std::string& text, mode_t mode) {
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr) << path;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

mode_t modeOf(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}
} // namespace

// SIGTERM, SIGINT, SIGHUP, SIGQUIT (Ctrl-\) or SIGPIPE during a render removes the
// temporary files beside the output and the state file, leaves the existing files as
// they were, and ends the program by that signal (a shell then reports 128 + its number).
TEST_F(Render, SignalsRemoveThePartialFiles) {
    // A minute of quiet in blocks of one frame: seconds of work, the files open all along.
    Audio in{1, 48000, SF_FORMAT_WAV | SF_FORMAT_FLOAT, std::vector<float>(60 * 48000, 0.f)};
    in.s[0] = 0.5f;
    writeAudio(path("in.wav"), in);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) {
        const std::string keep = "the render before, signal " + std::to_string(sig) + "\n";
        writeText(path("out.wav"), keep, 0644);
        writeText(path("s.txt"), keep, 0644);
        Started run(dir, path("log"), {"in.wav", "out.wav", "-b", "1", "--save-state", "s.txt"});
        ASSERT_GT(run.pid, 0);
        bool writing = false;
        for (int i = 0; i < 20000 && !writing; ++i) {
            for (const std::string& p : partsOf(dir, "out.wav")) {
                struct stat st;
                writing = writing || (stat(path(p).c_str(), &st) == 0 && st.st_size > 0);
            }
            if (!writing) usleep(1000);
        }
        ASSERT_TRUE(writing) << "no render in progress: " << run.output();
        ASSERT_EQ(partsOf(dir, "s.txt").size(), 1u);
        ASSERT_EQ(kill(run.pid, sig), 0);
        const int st = run.wait();
        EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == sig) << sig << ": " << st << run.output();
        EXPECT_EQ(slurp(path("out.wav")), keep);
        EXPECT_EQ(slurp(path("s.txt")), keep);
        EXPECT_EQ(partsOf(dir, "out.wav"), std::vector<std::string>{}) << sig;
        EXPECT_EQ(partsOf(dir, "s.txt"), std::vector<std::string>{}) << sig;
    }
    // Through a shell, the status is 128 + the signal's number.
    std::string cmd = "cd " + quote(dir) + " && (" + quote(OEQ_RENDER_EXE) + " --plugin " +
                      quote(OEQ_CLAP_FILE) + " -q -b 1 in.wav sh.wav & p=$!; " +
                      "while ! ls -A | grep -q '^\\.sh\\.wav\\.part-'; do sleep 0.01; done; " +
                      "kill -TERM $p; wait $p; echo status $?)";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[128] = {0};
    std::fgets(line, sizeof line, p);
    pclose(p);
    EXPECT_EQ(std::string(line), "status " + std::to_string(128 + SIGTERM) + "\n");
    EXPECT_EQ(partsOf(dir, "sh.wav"), std::vector<std::string>{});
}

// As a normal user, a read-only output (or state file) is refused as cp refuses it:
// exit 1 with a message, before anything is rendered, the file as it was. --force
// replaces it, and a replaced file keeps its permissions.
TEST_F(Render, ReadOnlyFilesAreRefusedUnlessForced) {
    // A folder the user nobody may write in, inside the test's own.
    ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
    const std::string work = path("work");
    ASSERT_EQ(mkdir(work.c_str(), 0777), 0);
    ASSERT_EQ(chmod(work.c_str(), 0777), 0);
    writeAudio(work + "/in.wav", sine(1, 48000, 440, 0.2, 480, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    ASSERT_EQ(chmod((work + "/in.wav").c_str(), 0644), 0);
    const std::string keep = "an earlier render\n";
    writeText(work + "/out.wav", keep, 0444);
    writeText(work + "/state.txt", keep, 0444);
    if (geteuid() == 0) {
        ASSERT_EQ(chown((work + "/out.wav").c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown((work + "/state.txt").c_str(), 65534, 65534), 0);
    }

    Started refused(work, path("log1"), {"in.wav", "out.wav"}, true);
    EXPECT_EQ(refused.exitStatus(), 1) << refused.output();
    EXPECT_NE(refused.output().find("error: cannot replace 'out.wav': Permission denied (the "
                                    "file is read-only; --force replaces it)"),
              std::string::npos)
        << refused.output();
    EXPECT_EQ(slurp(work + "/out.wav"), keep);
    EXPECT_EQ(modeOf(work + "/out.wav"), 0444u);

    // A read-only state file fails the run before the audio is written.
    Started state(work, path("log2"), {"in.wav", "new.wav", "--save-state", "state.txt"}, true);
    EXPECT_EQ(state.exitStatus(), 1) << state.output();
    EXPECT_NE(state.output().find("cannot replace 'state.txt'"), std::string::npos)
        << state.output();
    EXPECT_FALSE(exists(work + "/new.wav"));
    EXPECT_EQ(slurp(work + "/state.txt"), keep);

    Started forced(work, path("log3"),
                   {"in.wav", "out.wav", "--force", "--save-state", "state.txt"}, true);
    EXPECT_EQ(forced.exitStatus(), 0) << forced.output();
    EXPECT_EQ(readAudio(work + "/out.wav").frames(), 480u);
    EXPECT_EQ(modeOf(work + "/out.wav"), 0444u);
    EXPECT_NE(slurp(work + "/state.txt").find("15=0\n"), std::string::npos);
    EXPECT_EQ(modeOf(work + "/state.txt"), 0444u);

    // A file the user may write is replaced with its permissions as they were.
    writeText(work + "/mine.wav", keep, 0640);
    if (geteuid() == 0) {
        ASSERT_EQ(chown((work + "/mine.wav").c_str(), 65534, 65534), 0);
    }
    Started mine(work, path("log4"), {"in.wav", "mine.wav"}, true);
    EXPECT_EQ(mine.exitStatus(), 0) << mine.output();
    EXPECT_EQ(readAudio(work + "/mine.wav").frames(), 480u);
    EXPECT_EQ(modeOf(work + "/mine.wav"), 0640u);
    for (const std::string& n : listDir(work)) EXPECT_EQ(n.find(".part"), std::string::npos) << n;

    // Root replaces another user's file (as cp does) and keeps its owner too.
    if (geteuid() == 0) {
        writeText(work + "/theirs.wav", keep, 0604);
        ASSERT_EQ(chown((work + "/theirs.wav").c_str(), 65534, 65534), 0);
        Started root(work, path("log5"), {"in.wav", "theirs.wav"});
        EXPECT_EQ(root.exitStatus(), 0) << root.output();
        struct stat st;
        ASSERT_EQ(stat((work + "/theirs.wav").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
        EXPECT_EQ(st.st_mode & 07777, 0604u);
        EXPECT_EQ(readAudio(work + "/theirs.wav").frames(), 480u);
    }
}

namespace {
// A folder the renderer may write in as the user nobody (when the test runs as root) or
// as the test's own user, inside the test's folder; with `asNobody` the files made in it
// with give() belong to nobody, as a user's own files do.
struct UserFolder {
    std::string dir;
    bool asNobody;
    UserFolder(const std::string& parent, bool nobody) : asNobody(nobody && geteuid() == 0) {
        chmod(parent.c_str(), 0711);
        dir = parent + (asNobody ? "/nobody" : "/self");
        mkdir(dir.c_str(), 0777);
        chmod(dir.c_str(), 0777);
    }
    std::string operator()(const std::string& name) const { return dir + "/" + name; }
    void give(const std::string& name) const {
        if (asNobody) {
            EXPECT_EQ(lchown((*this)(name).c_str(), 65534, 65534), 0) << name;
        }
    }
};

// The file type lstat sees at path (S_IFREG, S_IFLNK, ...), 0 when there is nothing.
mode_t typeAt(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

std::string linkText(const std::string& path) {
    char b[4096];
    const ssize_t n = readlink(path.c_str(), b, sizeof b);
    return n > 0 ? std::string(b, size_t(n)) : std::string();
}

// A Unix socket bound at path (the descriptor stays open for the test's lifetime).
bool makeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}
} // namespace

// As cp does: an output (or state file) that is a symbolic link has the file it leads to
// replaced, the link left as it is and the temporary file made beside the file; one with
// other hard links gets the new content in place, so every name reaches it, with its
// permissions as they were; a link that leads nowhere is refused. As root and as a
// normal user.
TEST_F(Render, LinksAreFollowedAsCpFollowsThem) {
    writeAudio(path("in.wav"), sine(1, 48000, 440, 0.2, 480, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    ASSERT_EQ(chmod(path("in.wav").c_str(), 0644), 0);
    for (bool nobody : {false, true}) {
        UserFolder u(dir, nobody);
        const std::string keep = "an earlier render\n";
        ASSERT_EQ(mkdir(u("sub").c_str(), 0777), 0);
        u.give("sub");
        writeText(u("sub/real.wav"), keep, 0640);
        writeText(u("sub/real.txt"), keep, 0600);
        writeText(u("hard.wav"), keep, 0604);
        ASSERT_EQ(symlink("sub/real.wav", u("link.wav").c_str()), 0);
        ASSERT_EQ(symlink(u("sub/real.txt").c_str(), u("link.txt").c_str()), 0);
        ASSERT_EQ(link(u("hard.wav").c_str(), u("sub/other.wav").c_str()), 0);
        ASSERT_EQ(symlink("sub/missing.wav", u("nowhere.wav").c_str()), 0);
        for (const char* n :
             {"sub/real.wav", "sub/real.txt", "hard.wav", "link.wav", "link.txt", "nowhere.wav"})
            u.give(n);

        Started linked(u.dir, path("log1"), {"../in.wav", "link.wav", "--save-state", "link.txt"},
                       nobody);
        ASSERT_EQ(linked.exitStatus(), 0) << nobody << linked.output();
        EXPECT_EQ(typeAt(u("link.wav")), mode_t(S_IFLNK));
        EXPECT_EQ(linkText(u("link.wav")), "sub/real.wav");
        EXPECT_EQ(readAudio(u("sub/real.wav")).frames(), 480u);
        EXPECT_EQ(modeOf(u("sub/real.wav")), 0640u);
        EXPECT_EQ(typeAt(u("link.txt")), mode_t(S_IFLNK));
        EXPECT_NE(slurp(u("sub/real.txt")).find("15=0\n"), std::string::npos);
        EXPECT_EQ(modeOf(u("sub/real.txt")), 0600u);

        Started hard(u.dir, path("log2"), {"../in.wav", "sub/other.wav"}, nobody);
        ASSERT_EQ(hard.exitStatus(), 0) << nobody << hard.output();
        struct stat a, b;
        ASSERT_EQ(stat(u("hard.wav").c_str(), &a), 0);
        ASSERT_EQ(stat(u("sub/other.wav").c_str(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino);
        EXPECT_EQ(a.st_nlink, 2u);
        EXPECT_EQ(a.st_mode & 07777, 0604u);
        EXPECT_EQ(readAudio(u("hard.wav")).frames(), 480u);

        Started dangling(u.dir, path("log3"), {"../in.wav", "nowhere.wav"}, nobody);
        EXPECT_EQ(dangling.exitStatus(), 1) << dangling.output();
        EXPECT_NE(dangling.output().find("error: cannot write 'nowhere.wav': it is a symbolic "
                                         "link to 'sub/missing.wav', which does not exist"),
                  std::string::npos)
            << dangling.output();
        EXPECT_EQ(typeAt(u("sub/missing.wav")), 0u);

        for (const std::string& d : {u.dir, u("sub")})
            for (const std::string& n : listDir(d))
                EXPECT_EQ(n.find(".part"), std::string::npos) << n;
    }
}

// A folder, named pipe, device or socket as the output or the --save-state file (or at
// the end of a link) is refused with a message before any audio is rendered, and stays
// what it was: run as root, a render into a device node used to turn it into a plain
// file. As root and as a normal user, with the device made in the test's folder.
TEST_F(Render, WhatIsNotAFileIsRefusedBeforeRendering) {
    ASSERT_EQ(geteuid(), 0u) << "the device node is made with mknod, which needs root";
    writeAudio(path("in.wav"), sine(1, 48000, 440, 0.2, 480, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    ASSERT_EQ(chmod(path("in.wav").c_str(), 0644), 0);
    for (bool nobody : {false, true}) {
        UserFolder u(dir, nobody);
        ASSERT_EQ(mkdir(u("folder").c_str(), 0777), 0);
        ASSERT_EQ(mkfifo(u("fifo").c_str(), 0666), 0);
        // The numbers of /dev/null: harmless should anything write to it.
        ASSERT_EQ(mknod(u("device").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        ASSERT_TRUE(makeSocket(u("socket")));
        ASSERT_EQ(symlink("device", u("to-device").c_str()), 0);
        for (const char* n : {"folder", "fifo", "device", "socket", "to-device"}) u.give(n);
        ASSERT_EQ(chmod(u("device").c_str(), 0666), 0);
        ASSERT_EQ(chmod(u("socket").c_str(), 0666), 0);
        struct Case {
            const char* name;
            mode_t type;
            std::string says;
        } cases[] = {
            {"folder", S_IFDIR, "it is a folder, not a file"},
            {"fifo", S_IFIFO, "it is a named pipe (FIFO), not a file"},
            {"device", S_IFCHR, "it is a device, not a file"},
            {"socket", S_IFSOCK, "it is a socket, not a file"},
            {"to-device", S_IFLNK, "a link to '" + u.dir + "/device': it is a device, not a file"},
        };
        for (const Case& c : cases) {
            for (bool asState : {false, true}) {
                const std::vector<std::string> args =
                    asState
                        ? std::vector<std::string>{"../in.wav", "new.wav", "--save-state", c.name}
                        : std::vector<std::string>{"../in.wav", c.name};
                Started run(u.dir, path("log"), args, nobody);
                const std::string what = std::string(c.name) + (asState ? " as state" : "") +
                                         (nobody ? " as nobody: " : " as root: ");
                EXPECT_EQ(run.exitStatus(), 1) << what << run.output();
                EXPECT_NE(run.output().find("error: cannot write '" + std::string(c.name) + "'"),
                          std::string::npos)
                    << what << run.output();
                EXPECT_NE(run.output().find(c.says), std::string::npos) << what << run.output();
                EXPECT_EQ(typeAt(u(c.name)), c.type) << what;
                EXPECT_EQ(typeAt(u("new.wav")), 0u) << what; // nothing rendered
                for (const std::string& n : listDir(u.dir))
                    EXPECT_EQ(n.find(".part"), std::string::npos) << what << n;
            }
        }
        EXPECT_EQ(typeAt(u("device")), mode_t(S_IFCHR));
        EXPECT_EQ(linkText(u("to-device")), "device");
    }
}

// A file with other hard links is overwritten only once its new length is reserved: on a
// disk with room for the render but not for a second copy, the run fails and every
// name still reaches the earlier content.
TEST_F(Render, AHardLinkedFileOnAFullDiskStaysAsItWas) {
    SmallMount full(path("full"), "96k");
    ASSERT_TRUE(full.ok) << "these checks mount a small tmpfs and must run as root";
    // 15000 float frames: a file of about 60 KiB, which fits once but not twice.
    writeAudio(path("in.wav"), sine(1, 48000, 440, 0.2, 15000, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const std::string keep = "the user's earlier render\n";
    writeText(full.dir + "/out.wav", keep, 0644);
    ASSERT_EQ(link((full.dir + "/out.wav").c_str(), (full.dir + "/same.wav").c_str()), 0);

    Outcome r = render(dir, {"in.wav", "full/out.wav"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("error: cannot write 'full/out.wav': No space left on device (the "
                         "existing file is left as it was)"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(slurp(full.dir + "/out.wav"), keep);
    EXPECT_EQ(slurp(full.dir + "/same.wav"), keep);
    EXPECT_EQ(listDir(full.dir), (std::vector<std::string>{"out.wav", "same.wav"}));
}

// A --state file is read as a file of at most a state's size: a folder, a named pipe
// with no writer (which used to block the run), a device (/dev/zero used to be read
// until memory ran out), a file larger than 64 KiB (a sparse one of 2 GiB among them)
// and one whose read fails end the run with exit status 1 and a message, and nothing
// is written. A state of exactly 64 KiB still loads.
TEST_F(Render, StateFilesAreReadWithinAStatesSize) {
    writeAudio(path("in.wav"), sine(1, 48000, 440, 0.2, 480, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0644), 0);
    std::string big = "15=-6\n";
    big.resize(65537, ' ');
    writeText(path("over.txt"), big, 0644);
    big.pop_back();
    writeText(path("full.txt"), big, 0644);
    const int sparse = open(path("sparse.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(sparse, 0);
    ASSERT_EQ(ftruncate(sparse, off_t(2) << 30), 0);
    close(sparse);
    struct Case {
        const char* state;
        const char* says;
    } cases[] = {
        {"folder", "cannot read state file 'folder': it is a folder"},
        {"fifo", "cannot read state file 'fifo': it is not a regular file"},
        {"/dev/zero", "cannot read state file '/dev/zero': it is not a regular file"},
        {"over.txt", "state file 'over.txt' is larger than 65536 bytes"},
        {"sparse.txt", "state file 'sparse.txt' is larger than 65536 bytes"},
        // A regular file whose first page cannot be read: the process's own memory.
        {"/proc/self/mem", "cannot read state file '/proc/self/mem': Input/output error"},
    };
    for (const Case& c : cases) {
        Outcome r = render(dir, {"in.wav", "e.wav", "--state", c.state, "--save-state", "s.txt"});
        EXPECT_EQ(r.status, 1) << c.state << ": " << r.out;
        EXPECT_NE(r.out.find(std::string("error: ") + c.says), std::string::npos) << r.out;
        EXPECT_FALSE(exists(path("e.wav")) || exists(path("s.txt"))) << c.state;
        for (const std::string& n : listDir(dir))
            EXPECT_EQ(n.find(".part"), std::string::npos) << c.state << n;
    }
    Outcome r = render(dir, {"--state", "full.txt", "--list"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("-6.0 dB"), std::string::npos) << r.out;
}
