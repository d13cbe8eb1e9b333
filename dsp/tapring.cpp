#include "dsp/tapring.h"

#include <algorithm>
#include <cstring>

#include "dsp/kernel.h"

namespace oeq {
namespace {

uint32_t powerOfTwo(uint32_t n) {
    uint32_t p = 1;
    while (p < n && p < (1u << 30)) p <<= 1;
    return p;
}

// dst[i] = 0.5 (l[i] + r[i]), W at a time; or a copy of l when r is null. Built for the
// baseline (four at a time) and for AVX2 (eight), picked once: the same sums either way.
template <int W>
inline __attribute__((always_inline)) void monoSumBody(float* dst, const float* l, const float* r,
                                                       uint32_t n) {
    typedef float V __attribute__((vector_size(4 * W)));
    if (!r) {
        std::memcpy(dst, l, n * sizeof(float));
        return;
    }
    uint32_t i = 0;
    for (; i + W <= n; i += W) {
        V a, b;
        std::memcpy(&a, l + i, sizeof a);
        std::memcpy(&b, r + i, sizeof b);
        const V m = (a + b) * 0.5f;
        std::memcpy(dst + i, &m, sizeof m);
    }
    for (; i < n; ++i) dst[i] = 0.5f * (l[i] + r[i]);
}
void monoSumBase(float* dst, const float* l, const float* r, uint32_t n) {
    monoSumBody<4>(dst, l, r, n);
}
__attribute__((target("avx2"))) void monoSumAvx2(float* dst, const float* l, const float* r,
                                                 uint32_t n) {
    monoSumBody<8>(dst, l, r, n);
}
// The inner loop's own dispatch: level 1 and up have AVX2.
const bool haveAvx2 = widestKernel() >= 1;
void monoSum(float* dst, const float* l, const float* r, uint32_t n) {
    if (haveAvx2)
        monoSumAvx2(dst, l, r, n);
    else
        monoSumBase(dst, l, r, n);
}
} // namespace

TapRing::TapRing(uint32_t frames)
    : mask_(powerOfTwo(std::max(frames, 1u)) - 1), in_(new float[mask_ + 1]()),
      out_(new float[mask_ + 1]()) {}

void TapRing::put(float* dst, const float* l, const float* r, uint32_t n) const {
    const uint32_t at = uint32_t(head_.load(std::memory_order_relaxed)) & mask_;
    const uint32_t first = std::min(n, mask_ + 1 - at);
    monoSum(dst + at, l, r, first);
    if (first < n) monoSum(dst, l + first, r ? r + first : nullptr, n - first);
}

bool TapRing::putInput(const float* l, const float* r, uint32_t n) {
    pending_ = 0;
    const uint64_t head = head_.load(std::memory_order_relaxed);
    // Acquire: the consumer's reads of the slots it hands back come before our writes.
    const uint64_t tail = tail_.load(std::memory_order_acquire);
    if (dropping_) {
        // After a drop, nothing more until the consumer has taken everything before
        // it: then the gap lies at the start of what it reads next.
        if (head != tail) return false;
        dropping_ = false;
        gaps_.store(gaps_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    if (n == 0) return false;
    if (n > capacity() - (head - tail)) {
        dropping_ = true;
        return false;
    }
    put(in_.get(), l, r, n);
    pending_ = n;
    return true;
}

void TapRing::putOutput(const float* l, const float* r, uint32_t n) {
    if (pending_ == 0 || pending_ != n) return;
    put(out_.get(), l, r, n);
    pending_ = 0;
    head_.store(head_.load(std::memory_order_relaxed) + n, std::memory_order_release);
}

uint32_t TapRing::read(float* in, float* out, uint32_t max, bool* gap) {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    const uint64_t head = head_.load(std::memory_order_acquire);
    // Read after the head: a gap counted before the frames that follow it is seen with
    // them. The producer resumes only once everything before the gap was taken, so a
    // gap seen here lies before all the frames this call moves.
    const uint64_t gaps = gaps_.load(std::memory_order_relaxed);
    if (gaps != seenGaps_ || gapOwed_) {
        seenGaps_ = gaps;
        gapOwed_ = false;
        if (gap) *gap = true;
    }
    const uint32_t n = uint32_t(std::min<uint64_t>(head - tail, max));
    const uint32_t at = uint32_t(tail) & mask_;
    const uint32_t first = std::min(n, mask_ + 1 - at);
    if (in) {
        std::memcpy(in, in_.get() + at, first * sizeof(float));
        std::memcpy(in + first, in_.get(), (n - first) * sizeof(float));
    }
    if (out) {
        std::memcpy(out, out_.get() + at, first * sizeof(float));
        std::memcpy(out + first, out_.get(), (n - first) * sizeof(float));
    }
    // Release: our reads of these slots come before the producer writes them again.
    tail_.store(tail + n, std::memory_order_release);
    return n;
}

void TapRing::skip() {
    const uint64_t tail = tail_.load(std::memory_order_relaxed);
    const uint64_t head = head_.load(std::memory_order_acquire);
    if (head != tail) gapOwed_ = true;
    tail_.store(head, std::memory_order_release);
}

} // namespace oeq
