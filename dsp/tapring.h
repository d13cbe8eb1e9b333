// The tap that lets the editor's spectrum analyser hear the audio thread: a wait-free
// single-producer, single-consumer FIFO of frames, each frame the mono sum of one host
// sample of the input and one of the output.
//
// The audio thread is the producer: per block it writes the input's sums (putInput),
// later the output's (putOutput), and publishes both with one release store. The
// editor's timer tick is the consumer: it takes the published frames (read) and hands
// the room back with a release store of its own, which the producer acquires before it
// writes over those slots again. Neither side ever waits: a block that finds too little
// room is dropped whole (an editor that fell behind misses it, the audio goes on), and
// so is every later one until the consumer has taken all it holds; the first frames
// after such a gap come with a mark (read's gap), so that the consumer never takes the
// frames on both sides of a gap for one stretch of sound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace oeq {

class TapRing {
public:
    // Room for `frames` frames, rounded up to a power of two. [main-thread]
    explicit TapRing(uint32_t frames);
    TapRing(const TapRing&) = delete;
    TapRing& operator=(const TapRing&) = delete;

    uint32_t capacity() const { return mask_ + 1; }

    // [audio-thread] Begins a block of n frames with the input's mono sum, 0.5 (l + r),
    // or l alone when r is null. Answers false, writing nothing, when the FIFO lacks
    // room for the whole block.
    bool putInput(const float* l, const float* r, uint32_t n);
    // [audio-thread] Ends the block begun by putInput with the output's mono sum (the
    // same rule) and publishes it. Without such a block of n frames, does nothing.
    void putOutput(const float* l, const float* r, uint32_t n);

    // [consumer] Moves up to max of the oldest published frames into in and out
    // (either may be null to drop them) and answers how many. With gap given, sets it
    // when frames were lost (dropped, or skipped) since the last frame read before, and
    // leaves it alone otherwise.
    uint32_t read(float* in, float* out, uint32_t max, bool* gap = nullptr);
    // [consumer] Drops every published frame; the next read reports a gap.
    void skip();
    // [any thread] Frames published since construction.
    uint64_t published() const { return head_.load(std::memory_order_acquire); }

private:
    void put(float* dst, const float* l, const float* r, uint32_t n) const;

    const uint32_t mask_;
    const std::unique_ptr<float[]> in_, out_;
    alignas(64) std::atomic<uint64_t> head_{0}; // frames published by the producer
    alignas(64) std::atomic<uint64_t> tail_{0}; // frames taken by the consumer
    uint64_t seenGaps_ = 0;                     // the consumer's: gaps_ when it last read
    bool gapOwed_ = false;                      // the consumer's: skip() dropped frames
    // The producer's own: frames of the block begun by putInput, 0 when none.
    alignas(64) uint32_t pending_ = 0;
    bool dropping_ = false; // the producer's: blocks are dropped until the FIFO is empty
    // Gaps the producer has resumed after; written before the head that follows a gap.
    std::atomic<uint64_t> gaps_{0};
};

} // namespace oeq
