// "clap.state": the saved text, round trips and damaged streams.
#include <clap/ext/gui.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fixture.h"
#include "state_lines.h"

using namespace oeqtest;

namespace {
const char* DEFAULT_STATE =
    "0=0\n1=0\n2=0\n3=5\n4=5\n5=0\n6=5\n7=5\n8=0\n9=5\n10=5\n11=0\n12=0\n13=1\n14=1\n15=0\n"
    "16=0\n17=0\n1000=1400\n";
const double DEFAULTS[16] = {0, 0, 0, 5, 5, 0, 5, 5, 0, 5, 5, 0, 0, 1, 1, 0};

const clap_plugin_state* state(const oeqhost::Instance& in) {
    return in.ext<clap_plugin_state>(CLAP_EXT_STATE);
}

// Loads text into a fresh instance whose values were all moved off their
// defaults first, so a default after loading proves the load set it.
std::unique_ptr<oeqhost::Instance> loaded(const std::string& text, bool* ok = nullptr) {
    auto in = makeInstance();
    for (clap_id id = 0; id < 16; ++id) setByFlush(*in, id, 0.75);
    bool r = in->loadState(text);
    if (ok) *ok = r;
    return in;
}

void expectDefaultsExcept(const oeqhost::Instance& in, clap_id id, double v,
                          const std::string& what) {
    for (clap_id i = 0; i < 16; ++i)
        EXPECT_EQ(value(in, i), i == id ? v : DEFAULTS[i]) << what << ": " << i;
}
} // namespace

TEST(State, DefaultText) {
    auto in = makeInstance();
    std::string text;
    ASSERT_TRUE(in->saveState(&text));
    EXPECT_EQ(text, DEFAULT_STATE);
    setByFlush(*in, 15, 0.1);
    setByFlush(*in, 1, 2.7);
    ASSERT_TRUE(in->saveState(&text));
    EXPECT_NE(text.find("\n15=0.10000000000000001\n") + 1, 0u) << text;
    EXPECT_NE(text.find("\n1=2.7000000000000002\n") + 1, 0u) << text;
}

TEST(State, RoundTripIsBitExact) {
    auto a = makeInstance();
    const double odd[16] = {1.0 / 3,
                            2.7,
                            -4.999999999999999,
                            1e-300 * 1e-10,
                            9.8765432109876543,
                            0.1,
                            3.3333333333333335,
                            10,
                            -5,
                            7.25,
                            0.30000000000000004,
                            4.9e-5,
                            0.5,
                            0.5000000000000001,
                            1.4999999999999998,
                            -23.999999999999996};
    for (clap_id id = 0; id < 16; ++id) setByFlush(*a, id, odd[id]);
    std::string text;
    ASSERT_TRUE(a->saveState(&text));
    auto b = makeInstance();
    ASSERT_TRUE(b->loadState(text));
    for (clap_id id = 0; id < 16; ++id) {
        double va = value(*a, id), vb = value(*b, id);
        EXPECT_EQ(std::memcmp(&va, &vb, sizeof va), 0) << id << " " << text;
    }
    // A switch value off its positions is kept as it is (and acts as position 3).
    EXPECT_EQ(value(*b, 1), 2.7);
    std::string again;
    ASSERT_TRUE(b->saveState(&again));
    EXPECT_EQ(again, text);
}

TEST(State, MalformedStreams) {
    const struct {
        const char* what;
        std::string text;
        clap_id id; // the one parameter off its default afterwards (16: none)
        double v;
    } cases[] = {
        {"empty stream", "", 16, 0},
        {"only the output level", "15=-6\n", 15, -6},
        {"no final line feed", "15=-6", 15, -6},
        {"clamped above", "0=9\n", 0, 5},
        {"clamped below", "15=-1e300\n", 15, -24},
        {"infinity ignored", "15=1e999\n", 16, 0},
        {"not a number ignored", "3=nan\n", 16, 0},
        {"a later valid line still sets it", "3=nan\n3=2\n", 3, 2},
        {"the last valid line wins", "3=2\n3=4\n3=inf\n", 3, 4},
        {"id 18 ignored", "18=1\n", 16, 0},
        {"id -1 ignored", "-1=1\n", 16, 0},
        {"huge id ignored", "99999999999999999999=1\n", 16, 0},
        {"no equals sign", "15 -6\n", 16, 0},
        {"key without digits skipped", "x=2\n", 16, 0},
        {"empty value skipped", "3=\n", 16, 0},
        {"value text after the number", "15=-6 dB\n", 15, -6},
        {"second equals sign", "15=-6=3\n", 15, -6},
        {"white space and sign", "  +15 =  -6\n", 15, -6},
        {"carriage returns", "15=-6\r\n3=2\r\n", 16, 0}, // checked below
        {"comma is no decimal point", "15=-6,5\n", 15, -6},
        {"embedded NUL stops the value",
         std::string("15=-6\0"
                     "5\n",
                     7),
         15, -6},
        {"binary noise", std::string("\xff\xfe=\x01\n=\n==\n\n", 10), 16, 0},
    };
    for (const auto& c : cases) {
        bool ok = false;
        auto in = loaded(c.text, &ok);
        EXPECT_TRUE(ok) << c.what;
        if (std::string(c.what) == "carriage returns") {
            auto ref = loaded("15=-6\n3=2\n");
            for (clap_id i = 0; i < 16; ++i) EXPECT_EQ(value(*in, i), value(*ref, i)) << c.what;
            continue;
        }
        expectDefaultsExcept(*in, c.id, c.v, c.what);
    }
}

// A line whose key or value holds no number sets nothing; numbers read as they always
// have (the table is shared with the bridge's test).
TEST(State, LinesWithoutANumberSetNothing) {
    std::string fresh;
    ASSERT_TRUE(makeInstance()->saveState(&fresh));
    for (const oeqstatelines::Case& c : oeqstatelines::cases()) {
        auto in = makeInstance();
        ASSERT_TRUE(in->loadState(oeqstatelines::movedState())) << c.what;
        ASSERT_TRUE(in->loadState(c.text)) << c.what;
        std::string saved;
        ASSERT_TRUE(in->saveState(&saved)) << c.what;
        EXPECT_EQ(saved, oeqstatelines::withLines(fresh, c.saved)) << c.what;
    }
}

// A load that changed a value asks the host to reread the values (its parameter lists
// and automation lanes would show the old ones); one that changed nothing does not. The
// rescan never comes from inside the load (the host checks: a host holding a lock
// across it would hang); the load asks for a main-thread callback, which tells it.
TEST(State, LoadThatChangesValuesAsksForARescan) {
    auto in = makeInstance();
    ASSERT_TRUE(in->loadState(DEFAULT_STATE));
    EXPECT_EQ(in->callbackRequests.load(), 0u) << "nothing changed";
    EXPECT_FALSE(in->runCallback());
    const struct {
        const char* state;
        bool asks;
        clap_param_rescan_flags flags;
        const char* what;
    } cases[] = {
        {"5=2.5\n", true, CLAP_PARAM_RESCAN_VALUES, "a value"},
        {"5=2.5\n", false, 0, "the same state again"},
        {"", true, CLAP_PARAM_RESCAN_VALUES, "an empty stream restores the defaults"},
        {"14=0.2\n", true, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT,
         "the range position moved: the gain texts too"},
        {"14=0.4\n", true, CLAP_PARAM_RESCAN_VALUES, "the range within its position"},
    };
    uint32_t rescans = 0;
    for (const auto& c : cases) {
        const uint32_t asked = in->callbackRequests.load();
        ASSERT_TRUE(in->loadState(c.state)) << c.what;
        EXPECT_EQ(in->rescanRequests, rescans) << c.what << ": not from inside the load";
        EXPECT_EQ(in->callbackRequests.load(), asked + (c.asks ? 1 : 0)) << c.what;
        EXPECT_EQ(in->runCallback(), c.asks) << c.what;
        if (c.asks) ++rescans;
        EXPECT_EQ(in->rescanRequests, rescans) << c.what;
        if (c.asks) {
            EXPECT_EQ(in->rescanFlags, c.flags) << c.what;
        }
    }
    // Loads that follow each other before the host calls back: one request, one rescan
    // with what all of them changed.
    ASSERT_TRUE(in->loadState("5=1\n14=2\n"));
    ASSERT_TRUE(in->loadState("5=1\n14=2\n15=3\n"));
    EXPECT_EQ(in->callbackRequests.load(), 5u);
    ASSERT_TRUE(in->runCallback());
    EXPECT_EQ(in->rescanRequests, rescans + 1);
    EXPECT_EQ(in->rescanFlags, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT);
    // A refused load changes nothing and asks for nothing.
    EXPECT_FALSE(in->loadState(std::string(65537, '\n')));
    EXPECT_FALSE(in->runCallback());
    EXPECT_EQ(in->rescanRequests, rescans + 1);
    // A host without "clap.params" still gets the load; the callback is harmless.
    oeqhost::HostOptions o;
    o.offerParams = false;
    auto quiet = makeInstance(o);
    ASSERT_TRUE(quiet->loadState("15=-6\n"));
    EXPECT_EQ(value(*quiet, 15), -6);
    EXPECT_TRUE(quiet->runCallback());
    EXPECT_EQ(quiet->rescanRequests, 0u);
}

TEST(State, SizeLimit) {
    // Exactly 65536 bytes is parsed; one more fails and changes nothing.
    std::string line = "15=-6\n";
    std::string text = line + std::string(65536 - line.size(), '#');
    ASSERT_EQ(text.size(), 65536u);
    bool ok = false;
    auto in = loaded(text, &ok);
    EXPECT_TRUE(ok);
    expectDefaultsExcept(*in, 15, -6, "65536 bytes");
    auto over = loaded(text + "\n", &ok);
    EXPECT_FALSE(ok);
    for (clap_id i = 0; i < 16; ++i) EXPECT_EQ(value(*over, i), 0.75) << i;
}

TEST(State, ReadsInPieces) {
    // A stream that hands out one byte per read.
    auto in = makeInstance();
    oeqhost::IStream one("15=-6\n3=2\n");
    one.chunk = 1;
    ASSERT_TRUE(state(*in)->load(in->plugin(), one.stream()));
    EXPECT_EQ(value(*in, 15), -6);
    EXPECT_EQ(value(*in, 3), 2);
    EXPECT_LE(one.largestAsk, 256u);
}

// A read error refuses the load and changes nothing, wherever it comes: at the first
// read, between two pieces, or where the end of the stream (a read of 0) would be. The
// part read before it is not a state: loading it would set the rest to defaults and
// answer success for a state the host never gave.
TEST(State, ReadErrorRefusesTheLoad) {
    const std::string text = "15=-6\n3=2\n";
    for (long at : {0L, 6L, long(text.size())}) {
        for (size_t chunk : {size_t(0), size_t(1)}) {
            auto in = makeInstance();
            for (clap_id id = 0; id < 16; ++id) setByFlush(*in, id, 0.75);
            const uint32_t rescans = in->rescanRequests;
            oeqhost::IStream broken(text);
            broken.failAt = at;
            broken.chunk = chunk;
            EXPECT_FALSE(state(*in)->load(in->plugin(), broken.stream())) << at;
            for (clap_id id = 0; id < 16; ++id) EXPECT_EQ(value(*in, id), 0.75) << at << " " << id;
            EXPECT_EQ(in->rescanRequests, rescans) << at;
        }
    }
}

TEST(State, WriteFailures) {
    auto in = makeInstance();
    // Short writes are continued until everything is written.
    oeqhost::OStream slow;
    slow.chunk = 3;
    ASSERT_TRUE(state(*in)->save(in->plugin(), slow.stream()));
    EXPECT_EQ(slow.data, DEFAULT_STATE);
    // A write that answers 0 or an error ends the save with false.
    for (int64_t result : {int64_t(0), int64_t(-1)}) {
        oeqhost::OStream bad;
        bad.chunk = 10;
        bad.failAfter = 20;
        bad.failResult = result;
        EXPECT_FALSE(state(*in)->save(in->plugin(), bad.stream()));
        EXPECT_EQ(bad.data, std::string(DEFAULT_STATE).substr(0, 20));
    }
}

// Hosts run with the user's locale; a state must read back the same under a
// locale with a decimal comma. Where the machine has no such locale installed, one
// is compiled with localedef (package locales, installed by scripts/install-deps.sh)
// into a temporary folder that is removed however the test ends.
namespace {
struct CommaLocale {
    std::string folder; // a locale compiled for the test, removed afterwards
    bool ok = false;
    CommaLocale() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name)) {
                ok = true;
                return;
            }
        char dir[] = "/tmp/oeq-locale-XXXXXX";
        if (!mkdtemp(dir)) return;
        folder = dir;
        std::string cmd =
            "localedef -i de_DE -f UTF-8 -c '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0) return;
        setenv("LOCPATH", dir, 1);
        ok = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
        if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
    }
};
} // namespace

TEST(State, PointDecimalSeparatorWhateverTheLocale) {
    CommaLocale comma;
    ASSERT_TRUE(comma.ok) << "no locale with a decimal comma, and localedef could not make one "
                             "(install the locales package: scripts/install-deps.sh)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale should use a decimal comma";

    auto a = makeInstance();
    setByFlush(*a, 15, -6.5);
    setByFlush(*a, 3, 0.1);
    std::string text;
    ASSERT_TRUE(a->saveState(&text));
    auto b = makeInstance();
    ASSERT_TRUE(b->loadState(text));
    EXPECT_NE(text.find("15=-6.5\n"), std::string::npos) << text;
    EXPECT_EQ(value(*b, 15), -6.5);
    EXPECT_EQ(value(*b, 3), 0.1);
    // A state written with a point loads the same here.
    ASSERT_TRUE(b->loadState("4=7.25\n"));
    EXPECT_EQ(value(*b, 4), 7.25);
    // Value text uses the point as well.
    char buf[64];
    params(*a)->value_to_text(a->plugin(), 15, -6.5, buf, sizeof buf);
    EXPECT_STREQ(buf, "-6.5 dB");
    double v = 0;
    params(*a)->text_to_value(a->plugin(), 15, "-2.5 dB", &v);
    EXPECT_EQ(v, -2.5);
}

// A conformance host's reproducibility check: a saved state loaded into a fresh
// instance, then the main-thread callbacks pumped, then the values compared. Values that
// changed must come with a rescan, in a fresh instance as in one that was used.
TEST(State, ALoadIntoAFreshInstanceIsToldAfterTheLoad) {
    auto a = makeInstance();
    setByFlush(*a, 5, 2.5);
    setByFlush(*a, 14, 2);
    setByFlush(*a, 15, -7.25);
    std::string saved;
    ASSERT_TRUE(a->saveState(&saved));
    for (bool used : {false, true}) {
        auto b = makeInstance();
        if (used) {
            ASSERT_TRUE(b->activate(48000, 1, 256));
            b->deactivate();
        }
        ASSERT_TRUE(b->loadState(saved));
        EXPECT_EQ(b->rescanRequests, 0u) << used;
        while (b->runCallback()) {
        }
        EXPECT_EQ(b->rescanRequests, 1u) << used;
        EXPECT_EQ(b->rescanFlags, CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT) << used;
        for (clap_id id = 0; id < 16; ++id) EXPECT_EQ(value(*b, id), value(*a, id)) << id;
        std::string again;
        ASSERT_TRUE(b->saveState(&again));
        EXPECT_EQ(again, saved);
    }
}

namespace {
// The loader of a build that knows only the sixteen faceplate parameters, by its rules:
// the key read as strtol reads it (no digits: 0), ids 0..15, finite values, clamped;
// parameters without a line take their defaults.
std::vector<double> oldLoader(const std::string& text) {
    std::vector<double> v(DEFAULTS, DEFAULTS + 16);
    const double lo[16] = {-5, 0, -5, 0, 0, -5, 0, 0, -5, 0, 0, -5, 0, 0, 0, -24};
    const double hi[16] = {5, 3, 5, 10, 10, 5, 10, 10, 5, 10, 10, 5, 3, 1, 2, 24};
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const long key = std::strtol(line.substr(0, eq).c_str(), nullptr, 10);
        const double x = std::strtod(line.c_str() + eq + 1, nullptr);
        if (key < 0 || key > 15 || !std::isfinite(x)) continue;
        v[size_t(key)] = std::fmin(hi[key], std::fmax(lo[key], x));
    }
    return v;
}

const clap_plugin_gui* gui(const oeqhost::Instance& in) {
    return in.ext<clap_plugin_gui>(CLAP_EXT_GUI);
}
uint32_t editorWidth(const oeqhost::Instance& in) {
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(gui(in)->get_size(in.plugin(), &w, &h));
    return w;
}
} // namespace

// The bypass (line 16) and the editor width (line 1000) against states of either age:
// every state saved so far loads as it did, not bypassed, the width left alone; a state
// saved now gives a build without them its sixteen values and nothing else.
TEST(State, BypassAndEditorWidthLoadBothWays) {
    const std::string oldState = "0=1.5\n1=2\n2=0\n3=5\n4=5\n5=-2\n6=5\n7=5\n8=0\n9=5\n10=5\n11="
                                 "0\n12=3\n13=1\n14=2\n15=-3\n";
    auto in = makeInstance();
    setByFlush(*in, 16, 1);
    ASSERT_TRUE(gui(*in)->set_size(in->plugin(), 1000, 495)); // no editor yet: recorded
    ASSERT_TRUE(in->loadState(oldState));
    EXPECT_EQ(value(*in, 16), 0) << "a sixteen-line state is not bypassed";
    EXPECT_EQ(value(*in, 0), 1.5);
    EXPECT_EQ(editorWidth(*in), 1000u) << "a state without the width leaves it";

    setByFlush(*in, 16, 1);
    std::string text;
    ASSERT_TRUE(in->saveState(&text));
    EXPECT_EQ(text, oldState + "16=1\n17=0\n1000=1000\n");
    // The old build's loader reads the faceplate as it was saved.
    const std::vector<double> seen = oldLoader(text);
    for (clap_id id = 0; id < 16; ++id) EXPECT_EQ(seen[id], value(*in, id)) << id;

    // Into a new instance: all of it, the width included.
    auto next = makeInstance();
    ASSERT_TRUE(next->loadState(text));
    EXPECT_EQ(value(*next, 16), 1);
    EXPECT_EQ(editorWidth(*next), 1000u);
    std::string again;
    ASSERT_TRUE(next->saveState(&again));
    EXPECT_EQ(again, text);

    // The width is held to what the editor allows; a width that is no number is skipped.
    const struct {
        const char* line;
        uint32_t width;
    } widths[] = {{"1000=5000\n", 2600}, {"1000=10\n", 700}, {"1000=1234.4\n", 1234},
                  {"1000=nan\n", 1400},  {"1000=\n", 1400},  {"01000=900\n", 900}};
    for (const auto& w : widths) {
        auto one = makeInstance();
        ASSERT_TRUE(one->loadState(w.line));
        EXPECT_EQ(editorWidth(*one), w.width) << w.line;
    }
}
