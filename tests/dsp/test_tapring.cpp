// The analyser's tap: a FIFO of frames between one producer and one consumer that
// never waits. Order across the wrap, whole blocks dropped when full (and after that
// until the consumer has drained it, the gap marked), nothing visible before a block
// is ended, and a producer and a consumer thread running at once
// (scripts/sanitize.sh tsan runs this program).
#include "dsp/tapring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A block of n frames whose left input is base, base + 1, ... (right input 0, so the
// mono sum is half of it) and whose output is the negated input.
void putBlock(oeq::TapRing& r, float base, uint32_t n, bool* taken = nullptr) {
    std::vector<float> l(n), zero(n, 0.f), o(n);
    for (uint32_t i = 0; i < n; ++i) {
        l[i] = 2 * (base + float(i));
        o[i] = -(base + float(i));
    }
    const bool ok = r.putInput(l.data(), zero.data(), n);
    if (taken) *taken = ok;
    r.putOutput(o.data(), nullptr, n);
}

TEST(TapRing, FramesComeOutInOrderAcrossTheWrap) {
    oeq::TapRing r(100); // rounded up to 128
    EXPECT_EQ(r.capacity(), 128u);
    std::vector<float> in(128), out(128);
    float next = 0, expect = 0;
    for (int round = 0; round < 20; ++round) {
        putBlock(r, next, 45);
        next += 45;
        putBlock(r, next, 30);
        next += 30;
        uint32_t got = 0;
        while (uint32_t n = r.read(in.data(), out.data(), 50)) {
            for (uint32_t i = 0; i < n; ++i, ++expect) {
                ASSERT_EQ(in[i], expect);
                ASSERT_EQ(out[i], -expect);
            }
            got += n;
        }
        EXPECT_EQ(got, 75u);
    }
    EXPECT_EQ(r.published(), uint64_t(next));
}

TEST(TapRing, AFullRingDropsWholeBlocksMarksTheGapAndOnlyEndedBlocksShow) {
    oeq::TapRing r(64);
    bool taken = false, gap = false;
    putBlock(r, 0, 40, &taken);
    EXPECT_TRUE(taken);
    putBlock(r, 40, 30, &taken); // 24 free: the whole block is dropped
    EXPECT_FALSE(taken);
    putBlock(r, 40, 10, &taken); // room enough, but nothing after a drop until drained
    EXPECT_FALSE(taken);
    EXPECT_EQ(r.published(), 40u);
    std::vector<float> l(10, 1.f), in(64), out(64);
    EXPECT_EQ(r.read(in.data(), out.data(), 64, &gap), 40u);
    EXPECT_FALSE(gap) << "the frames before the drop are whole";

    ASSERT_TRUE(r.putInput(l.data(), nullptr, 10)); // drained: the producer goes on
    r.putOutput(l.data(), nullptr, 9);              // not the block that was begun: nothing
    EXPECT_EQ(r.published(), 40u);
    r.putOutput(l.data(), nullptr, 10);
    r.putOutput(l.data(), nullptr, 10);
    EXPECT_EQ(r.published(), 50u) << "a block is ended once";
    ASSERT_TRUE(r.putInput(l.data(), nullptr, 10));
    ASSERT_TRUE(r.putInput(l.data(), nullptr, 10)); // a block begun again replaces it
    r.putOutput(l.data(), nullptr, 10);
    EXPECT_EQ(r.published(), 60u);
    EXPECT_EQ(r.read(nullptr, out.data(), 64, &gap), 20u);
    EXPECT_TRUE(gap) << "the frames after the drop come marked";
    EXPECT_EQ(out[19], 1.f);
    gap = false;
    putBlock(r, 0, 5);
    EXPECT_EQ(r.read(nullptr, nullptr, 64, &gap), 5u);
    EXPECT_FALSE(gap) << "marked once";
    EXPECT_FALSE(r.putInput(l.data(), nullptr, 0)) << "an empty block is no block";

    putBlock(r, 0, 20);
    r.skip();
    EXPECT_EQ(r.read(in.data(), out.data(), 64, &gap), 0u);
    EXPECT_TRUE(gap) << "skipped frames are a gap";
    EXPECT_FALSE(r.putInput(l.data(), nullptr, 65)) << "longer than the ring";
}

// The audio thread's pattern against a consumer draining as fast as it can: every frame
// that arrives is the next of the producer's count, and the output matches its input.
TEST(TapRing, ProducerAndConsumerThreads) {
    oeq::TapRing r(1024);
    constexpr uint32_t BLOCK = 96, BLOCKS = 4000;
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> l(BLOCK), o(BLOCK);
        float base = 0;
        for (uint32_t b = 0; b < BLOCKS; ++b) {
            for (uint32_t i = 0; i < BLOCK; ++i) l[i] = o[i] = base + float(i);
            if (r.putInput(l.data(), nullptr, BLOCK))
                base += BLOCK; // a dropped block is sent again
            r.putOutput(o.data(), nullptr, BLOCK);
            if (b % 64 == 0) std::this_thread::yield();
        }
        done = true;
    });
    std::vector<float> in(300), out(300);
    float expect = 0;
    bool ordered = true;
    for (;;) {
        const bool last = done.load();
        while (uint32_t n = r.read(in.data(), out.data(), 300))
            for (uint32_t i = 0; i < n; ++i, ++expect)
                ordered &= in[i] == expect && out[i] == expect;
        if (last) break;
    }
    audio.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(uint64_t(expect), r.published());
    EXPECT_GT(expect, 0);
}

} // namespace
