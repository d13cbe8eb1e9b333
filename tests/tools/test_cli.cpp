// The renderer's command line, its demo signal, its audio files and its response table.
#include "tools/audiofile.h"
#include "tools/cli.h"
#include "tools/demo.h"
#include "tools/excerpt.h"

#include "params/ptable.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

using namespace oeqtool;

namespace {

// parseArgs reads its arguments as main receives them, with the program name first, so one is put
// in front. The vector is taken by value, so the caller's list is left as it was.
bool parse(std::vector<const char*> args, Options& o, std::string& err) {
    args.insert(args.begin(), "oeq-render");
    return parseArgs(int(args.size()), args.data(), o, err);
}

// The process id in the name keeps two test runs that share TempDir from writing to the same file.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "oeq_tools_" + std::to_string(getpid()) + "_" + name;
}

} // namespace

// Both spellings of a setting are checked, "-s NAME=VALUE" and "--set=NAME=VALUE". The value is
// split at its first '=', so "out=-6" gives the name "out" and the value "-6".
TEST(Cli, ParsesFilesSettingsAndOptions) {
    Options o;
    std::string err;
    ASSERT_TRUE(parse({"in.wav", "out.flac", "-s", "mid2.gain=+3 dB", "--set=out=-6", "--block",
                       "256", "--bits=24", "--keep-latency", "--state", "a.txt",
                       "--save-state=b.txt", "--plugin", "x.clap", "-q", "--force"},
                      o, err))
        << err;
    EXPECT_EQ(o.input, "in.wav");
    EXPECT_EQ(o.output, "out.flac");
    ASSERT_EQ(o.sets.size(), 2u);
    EXPECT_EQ(o.sets[0].first, "mid2.gain");
    EXPECT_EQ(o.sets[0].second, "+3 dB");
    EXPECT_EQ(o.sets[1].first, "out");
    EXPECT_EQ(o.sets[1].second, "-6");
    EXPECT_EQ(o.block, 256u);
    EXPECT_EQ(o.format, SampleFormat::Pcm24);
    EXPECT_TRUE(o.keepLatency && o.quiet && o.force);
    EXPECT_EQ(o.stateIn, "a.txt");
    EXPECT_EQ(o.stateOut, "b.txt");
    EXPECT_EQ(o.plugin, "x.clap");

    // With no arguments every field keeps its default: no files, blocks of 512, float samples and
    // no --force.
    Options d;
    ASSERT_TRUE(parse({}, d, err));
    EXPECT_TRUE(d.input.empty() && d.output.empty());
    EXPECT_EQ(d.block, 512u);
    EXPECT_EQ(d.format, SampleFormat::Float32);
    EXPECT_FALSE(d.force);
    // After "--" nothing is read as an option, so a file name that starts with '-' becomes the
    // input.
    Options dash;
    ASSERT_TRUE(parse({"--", "-odd.wav"}, dash, err));
    EXPECT_EQ(dash.input, "-odd.wav");
}

TEST(Cli, RejectsWhatItCannotUse) {
    struct Case {
        std::vector<const char*> args;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-s", "mid2.gain"}, "NAME=VALUE"},
        {{"--set"}, "needs a value"},
        {{"--block", "0"}, "1 to 65536"},
        {{"--block", "12x"}, "1 to 65536"},
        {{"--bits", "8"}, "16, 24 or float"},
        {{"a.wav", "b.wav", "c.wav"}, "too many files"},
        {{"a.wav", "b.wav", "-o", "c.wav"}, "given twice"},
        {{"--list=yes"}, "takes no value"},
    };
    // Each case must fail, and its message must contain the expected fragment. "12x" shows that
    // trailing characters reject the number rather than being ignored.
    for (const Case& c : cases) {
        Options o;
        std::string err;
        EXPECT_FALSE(parse(c.args, o, err)) << c.says;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
}

// What a message repeats of a typed text: its first line, at most 60 bytes of it, cut
// between UTF-8 sequences, "..." for what is left out.
TEST(Cli, MessagesQuoteAnExcerpt) {
    // Sixty bytes is exactly the limit, so that text comes back whole, and one byte more is cut.
    const std::string sixty(60, 'a');
    const struct {
        std::string text, shown;
    } cases[] = {
        {"mid2.gain", "mid2.gain"},
        {"", ""},
        {sixty, sixty},
        {sixty + "b", sixty + "..."},
        {"first\nsecond", "first..."},
        {"first\r\n", "first..."},
        {std::string(59, 'a') + "\xc2\xb1", std::string(59, 'a') + "..."}, // not half a sign
        {std::string(58, 'a') + "\xc2\xb1", std::string(58, 'a') + "\xc2\xb1"},
        {std::string(100000, '7'), std::string(60, '7') + "..."},
    };
    // Worked case: 59 'a' plus the two-byte sign is 61 bytes. Cutting at 60 would split the sign,
    // so the cut falls at 59 and "..." follows. With 58 'a' the sign ends at byte 60 and stays.
    for (const auto& c : cases) EXPECT_EQ(excerpt(c.text), c.shown) << c.text.size();
    // The options' messages quote no more.
    const std::string huge(100000, 'z'), option = "--" + huge;
    for (std::vector<const char*> args : {std::vector<const char*>{"--bits", huge.c_str()},
                                          {"--block", huge.c_str()},
                                          {option.c_str()},
                                          {"-s", huge.c_str()}}) {
        Options o;
        std::string err;
        EXPECT_FALSE(parse(args, o, err));
        EXPECT_LT(err.size(), 200u) << err.substr(0, 200);
    }
}

// "-eq" goes before the extension of the last path part only. The dot in "dir.v2" is not an
// extension, a name with none gets ".wav", and a name with only a leading dot counts as having
// none.
TEST(Cli, DefaultOutputNameAndHelp) {
    EXPECT_EQ(defaultOutput("song.wav"), "song-eq.wav");
    EXPECT_EQ(defaultOutput("dir.v2/take.flac"), "dir.v2/take-eq.flac");
    EXPECT_EQ(defaultOutput("dir.v2/take"), "dir.v2/take-eq.wav");
    EXPECT_EQ(defaultOutput(".hidden"), ".hidden-eq.wav");
    std::string h = helpText("oeq-render");
    for (const char* s : {"--set", "--state", "--save-state", "--bits", "--keep-latency", "--block",
                          "--force", "--list", "--curve", "--plugin", DEMO_OUTPUT})
        EXPECT_NE(h.find(s), std::string::npos) << s;
}

TEST(Demo, StereoMusicAtMinusSixDecibels) {
    std::vector<float> a = demoSignal();
    // The samples are interleaved stereo, so there are two floats per frame.
    ASSERT_EQ(a.size(), size_t(2 * DEMO_RATE * DEMO_SECONDS));
    double peak = 0, diff = 0, sum2 = 0;
    for (size_t i = 0; i < a.size(); i += 2) {
        ASSERT_TRUE(std::isfinite(a[i]) && std::isfinite(a[i + 1]));
        peak = std::max(peak, double(std::max(std::fabs(a[i]), std::fabs(a[i + 1]))));
        diff += std::fabs(a[i] - a[i + 1]);
        sum2 += a[i] * a[i];
    }
    // A peak of -6 dB within 0.01 dB is a linear peak of about 0.501.
    EXPECT_NEAR(20 * std::log10(peak), -6.0, 0.01);
    // The mean absolute difference between left and right per frame.
    EXPECT_GT(diff / (a.size() / 2), 1e-3); // the channels differ: it is stereo
    // The RMS is taken over the left channel only, since sum2 adds a[i] alone.
    double rmsDb = 10 * std::log10(sum2 / (a.size() / 2));
    EXPECT_GT(rmsDb, -30);      // music, not a click in silence
    EXPECT_EQ(a, demoSignal()); // deterministic
    EXPECT_EQ(a[0], 0.f);       // faded in
}

TEST(AudioFile, FloatAndPcmRoundTripWithClipping) {
    // The values 1.5 and -1.5 lie beyond full scale, so the PCM formats must clip them.
    const float src[8] = {0.5f, -0.25f, 1.5f, -1.5f, 0.f, 0.125f, -0.75f, 0.999f};
    for (SampleFormat f : {SampleFormat::Float32, SampleFormat::Pcm24, SampleFormat::Pcm16}) {
        std::string path = tempPath("rt.wav");
        AudioWriter w;
        std::string err;
        ASSERT_TRUE(w.open(path, SF_FORMAT_WAV, f, 2, 44100, err)) << err;
        // Four frames of two channels use all eight values of src.
        ASSERT_TRUE(w.write(src, 4));
        ASSERT_TRUE(w.close());
        AudioReader r;
        ASSERT_TRUE(r.open(path, err)) << err;
        EXPECT_EQ(r.channels(), 2);
        EXPECT_EQ(r.rate(), 44100);
        EXPECT_EQ(r.frames(), 4);
        EXPECT_EQ(r.container(), SF_FORMAT_WAV);
        float back[8];
        ASSERT_EQ(r.read(back, 8), 4u);
        // The tolerances sit a little above one quantisation step: about 1.2e-7 at 24 bits and
        // 3.1e-5 at 16 bits. Float comes back exact.
        double tol = f == SampleFormat::Float32 ? 0 : f == SampleFormat::Pcm24 ? 1e-6 : 1e-4;
        for (int i = 0; i < 8; ++i) {
            // PCM holds full scale at most: beyond it samples clip instead of wrapping.
            float want =
                f == SampleFormat::Float32 ? src[i] : std::max(-1.f, std::min(1.f, src[i]));
            EXPECT_NEAR(back[i], want, tol) << sampleFormatName(f) << " sample " << i;
        }
        // Every format reuses the same path, so the file is removed after each pass.
        std::remove(path.c_str());
    }
}

TEST(AudioFile, FlacGetsTwentyFourBitsAndContainersFollowNames) {
    // The extension is matched without regard to case, and only in the last path part: "dir.wav/a"
    // has none, so it gives 0, as an unknown extension does.
    EXPECT_EQ(containerOf("a.WAV"), SF_FORMAT_WAV);
    EXPECT_EQ(containerOf("x/a.flac"), SF_FORMAT_FLAC);
    EXPECT_EQ(containerOf("a.aif"), SF_FORMAT_AIFF);
    EXPECT_EQ(containerOf("a.aiff"), SF_FORMAT_AIFF);
    EXPECT_EQ(containerOf("a.mp3"), 0);
    EXPECT_EQ(containerOf("dir.wav/a"), 0);

    std::string path = tempPath("f.flac"), err, note;
    AudioWriter w;
    // FLAC has no float samples, so a float request becomes 24-bit PCM and the note says so.
    ASSERT_TRUE(w.open(path, SF_FORMAT_FLAC, SampleFormat::Float32, 1, 96000, err, &note)) << err;
    EXPECT_EQ(w.format(), SampleFormat::Pcm24);
    EXPECT_NE(note.find("24-bit"), std::string::npos) << note;
    std::remove(path.c_str());

    AudioWriter a;
    std::string aiff = tempPath("a.aiff");
    // AIFF can hold float samples, so the requested format is kept.
    ASSERT_TRUE(a.open(aiff, SF_FORMAT_AIFF, SampleFormat::Float32, 2, 48000, err)) << err;
    EXPECT_EQ(a.format(), SampleFormat::Float32);
    a.close();
    std::remove(aiff.c_str());
}

TEST(AudioFile, ReadErrorsSayWhy) {
    std::string err;
    AudioReader missing;
    EXPECT_FALSE(missing.open(tempPath("nothing-here.wav"), err));
    // The message carries the system's reason for the failed open.
    EXPECT_NE(err.find("No such file"), std::string::npos) << err;

    std::string text = tempPath("text.wav");
    FILE* f = std::fopen(text.c_str(), "w");
    std::fputs("this is not audio\n", f);
    std::fclose(f);
    AudioReader notAudio;
    EXPECT_FALSE(notAudio.open(text, err));
    EXPECT_NE(err.find("not a WAV, FLAC or AIFF file"), std::string::npos) << err;
    std::remove(text.c_str());

    std::string multi = tempPath("six.wav");
    SF_INFO info{};
    info.channels = 6;
    info.samplerate = 48000;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // The file is written with libsndfile directly, because the reader must refuse six channels
    // and its refusal is what is tested. Twelve shorts make two frames of six channels.
    SNDFILE* s = sf_open(multi.c_str(), SFM_WRITE, &info);
    ASSERT_NE(s, nullptr);
    short z[12] = {0};
    sf_writef_short(s, z, 2);
    sf_close(s);
    AudioReader six;
    EXPECT_FALSE(six.open(multi, err));
    EXPECT_NE(err.find("6 channels"), std::string::npos) << err;
    std::remove(multi.c_str());
}
