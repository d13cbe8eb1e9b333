// The audio thread never touches the heap in steady use. This program replaces the
// allocator (malloc and friends, and so operator new) with counting wrappers around
// glibc's own, and counts the calls made while a process call is running: parameter
// events, editor edits and gestures, a reset, idle and waking, mono and stereo.
#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "alloc_count.h"
#include "fixture.h"
#include "params/hooks.h"
#include "params/instance.h"
#include "shell/analyser_tap.h"

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace oeqtest {
thread_local bool counting = false;
thread_local long calls = 0;
thread_local size_t bytes = 0; // asked for by the counted calls
} // namespace oeqtest

namespace {
inline void note(size_t n = 0) {
    if (oeqtest::counting) ++oeqtest::calls, oeqtest::bytes += n;
}
} // namespace

extern "C" {
void* malloc(size_t n) {
    note(n);
    return __libc_malloc(n);
}
void* calloc(size_t n, size_t m) {
    note(n * m);
    return __libc_calloc(n, m);
}
void* realloc(void* p, size_t n) {
    note(n);
    return __libc_realloc(p, n);
}
void free(void* p) {
    if (p) note();
    __libc_free(p);
}
void* memalign(size_t a, size_t n) {
    note(n);
    return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
    note(n);
    return __libc_memalign(a, n);
}
int posix_memalign(void** out, size_t a, size_t n) {
    note(n);
    void* p = __libc_memalign(a, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
}

using namespace oeqtest;

namespace {
// Heap calls made inside one process call.
long countedProcess(oeqhost::Instance& in, oeqhost::Process& p) {
    calls = 0;
    counting = true;
    in.process(p);
    counting = false;
    return calls;
}
} // namespace

TEST(NoAllocation, TheCounterSeesAllocations) {
    // Kept in volatile places so the compiler cannot drop the pairs.
    static int* volatile x;
    static void* volatile m;
    calls = 0;
    counting = true;
    x = new int(3);
    delete x;
    m = std::malloc(10);
    std::free(m);
    counting = false;
    EXPECT_EQ(calls, 4);
}

TEST(NoAllocation, SteadyProcessingDoesNotTouchTheHeap) {
    auto in = makeInstance();
    Plugin* pl = fromClap(in->plugin());
    ASSERT_TRUE(in->activate(48000, 32, 512));
    ASSERT_TRUE(in->start());
    oeqhost::Process st({{2}}, {{2}}, 512),
        mono({{1, oeqhost::Width::F64}}, {{2, oeqhost::Width::F64}}, 512);
    oeqhost::OutputEvents flushOut;
    for (auto* p : {&st, &mono}) p->outEvents.reserve(4096);
    flushOut.reserve(4096);
    uint32_t seed = 1;
    // Warm-up: the first block ever builds the process-wide half-band table.
    fillNoise(st, &seed);
    in->process(st);

    long total = 0;
    bool wasIdle = false;
    for (int b = 0; b < 600; ++b) {
        // 0..299 sound with traffic; 300..519 silence, untouched, until idle;
        // 520..539 traffic while idle; 540.. sound again.
        const bool silent = b >= 300 && b < 540;
        const bool traffic = b < 300 || b >= 520;
        oeqhost::Process& p = (b % 7 == 3) ? mono : st;
        p.framesCount = silent ? 512 : 32 + (b * 37) % 481;
        fillNoise(p, &seed, silent ? 0.f : 0.3f);
        p.inEvents.clear();
        if (traffic) {
            p.inEvents.pushParam(b % 16, (b % 11) - 3.0);
            p.inEvents.pushParam(12, b % 4);
            p.inEvents.pushParam(13, (b / 50) % 2);
            p.inEvents.pushParam(17, (b / 20) % 5); // the channels: crossfades between modes
            p.inEvents.pushParamMod(2, 0.5);
            // Editor edits and gestures between blocks, drained inside the next one.
            if (b % 5 == 0) setParam(pl, 5, (b % 10) - 4.5);
            if (b % 9 == 0) {
                gesture(pl, 7, true);
                setParam(pl, 7, (b % 13) * 0.7);
                gesture(pl, 7, false);
            }
        }
        if (b == 200 || b == 560) in->reset();
        total += countedProcess(*in, p);
        EXPECT_LE(p.outEvents.size(), 4096u);
        p.outEvents.clear();
        wasIdle = wasIdle || pl->idle.load();
        // The host's flush on the audio thread between blocks.
        if (traffic && b % 25 == 0) {
            setParam(pl, 15, -20 + b * 0.05);
            flushOut.clear();
            calls = 0;
            counting = true;
            params(*in)->flush(in->plugin(), p.inEvents.list(), flushOut.list());
            counting = false;
            EXPECT_EQ(flushOut.size(), 3u);
            total += calls;
        }
    }
    EXPECT_TRUE(wasIdle);
    EXPECT_FALSE(pl->idle.load());
    EXPECT_EQ(total, 0);
}

// Whatever block size a host announces, activation asks the heap for the same (little)
// memory, up to UINT32_MAX frames; and a block longer than announced, and than the work
// buffers, allocates nothing.
TEST(NoAllocation, NoBlockSizeCostsMemory) {
    size_t first = 0;
    for (uint32_t maxFrames : {512u, 1u << 20, 0x20000000u, uint32_t(INT32_MAX), UINT32_MAX}) {
        auto in = makeInstance();
        calls = 0;
        bytes = 0;
        counting = true;
        const bool ok = in->activate(48000, 1, maxFrames);
        counting = false;
        ASSERT_TRUE(ok) << maxFrames;
        if (maxFrames == 512) first = bytes;
        std::printf("activation announcing %u frames: %ld heap calls, %zu bytes\n", maxFrames,
                    calls, bytes);
        EXPECT_EQ(bytes, first) << maxFrames;
        EXPECT_LT(bytes, size_t(1) << 20) << maxFrames;
    }
    auto in = makeInstance();
    ASSERT_TRUE(in->activate(48000, 32, 256));
    ASSERT_TRUE(in->start());
    oeqhost::Process p({{2}}, {{2}}, 50000);
    uint32_t seed = 2;
    fillNoise(p, &seed);
    p.framesCount = 256;
    in->process(p);
    EXPECT_EQ(countedProcess(*in, p), 0);
    for (uint32_t n : {1024u, 1025u, 4099u, 50000u}) {
        p.framesCount = n;
        EXPECT_EQ(countedProcess(*in, p), 0) << n;
    }
}

// With an editor showing the analyser the audio thread copies into the tap, which the
// editor side made beforehand: still nothing from the heap, full tap or drained.
TEST(NoAllocation, TheAnalyserTapDoesNotTouchTheHeap) {
    auto in = makeInstance();
    Plugin* pl = fromClap(in->plugin());
    ASSERT_TRUE(in->activate(48000, 32, 512));
    ASSERT_TRUE(in->start());
    double rate = 0;
    readTap(pl, true, nullptr, nullptr, 0, rate); // made here, on the main thread
    oeqhost::Process st({{2}}, {{2}}, 512), mono({{1}}, {{1}}, 512);
    uint32_t seed = 4;
    fillNoise(st, &seed);
    in->process(st);
    std::vector<float> a(TAP_FRAMES), b(TAP_FRAMES);
    long total = 0;
    for (int i = 0; i < 400; ++i) { // 400 blocks fill the tap three times over
        oeqhost::Process& p = i % 5 == 2 ? mono : st;
        fillNoise(p, &seed);
        total += countedProcess(*in, p);
        if (i == 300) readTap(pl, true, a.data(), b.data(), a.size(), rate);
    }
    EXPECT_GT(pl->tapRing->published(), uint64_t(TAP_FRAMES));
    EXPECT_EQ(total, 0);
}
