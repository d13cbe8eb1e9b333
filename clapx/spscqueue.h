// A first-in first-out ring of fixed capacity between one producer and one consumer:
// push and pop never lock, never allocate and never wait for the other side, so the
// audio thread may take either end. The storage is allocated once, at construction.
//
// Each end may pass from one thread to another over time (the plugin's output events
// are produced by whichever thread runs its process or flush), as long as the host
// orders those calls: at no moment may two threads push, or two threads pop.
//
// The head and tail counters run freely over the 32-bit range; their difference is the
// number of records held, which the power-of-two capacity keeps exact across the wrap.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

template <class T> class SpscQueue {
public:
    // Room for `capacity` records, rounded up to a power of two (2 at least).
    explicit SpscQueue(uint32_t capacity)
        : mask_(roundUp(capacity) - 1), ring_(new T[size_t(mask_) + 1]()) {}
    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    uint32_t capacity() const { return mask_ + 1; }

    // [producer] Appends v; false (nothing stored) when the ring is full.
    bool push(const T& v) {
        const uint32_t h = head_.load(std::memory_order_relaxed);
        if (h - tail_.load(std::memory_order_acquire) > mask_) return false;
        ring_[h & mask_] = v;
        head_.store(h + 1, std::memory_order_release);
        return true;
    }

    // [consumer] Takes the oldest record into *v; false when the ring is empty.
    bool pop(T* v) {
        const uint32_t t = tail_.load(std::memory_order_relaxed);
        if (t == head_.load(std::memory_order_acquire)) return false;
        *v = ring_[t & mask_];
        tail_.store(t + 1, std::memory_order_release);
        return true;
    }

    // [consumer] Copies the oldest record into *v without taking it; false when the
    // ring is empty. With consume(), a record leaves the ring only once it has been
    // handed on (a host's event list may refuse it, to be offered again later).
    bool peek(T* v) const {
        const uint32_t t = tail_.load(std::memory_order_relaxed);
        if (t == head_.load(std::memory_order_acquire)) return false;
        *v = ring_[t & mask_];
        return true;
    }

    // [consumer] Takes away the oldest record, which peek() answered.
    void consume() {
        tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    // [consumer] Drops every record pushed so far.
    void clear() { tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release); }

    // [either end] Records held at the moment of the call; only the calling end's own
    // counter is exact, the other end may have moved since.
    uint32_t size() const {
        return head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_acquire);
    }
    bool empty() const { return size() == 0; }

private:
    static uint32_t roundUp(uint32_t n) {
        uint32_t c = 2;
        while (c < n && c < (1u << 31)) c <<= 1;
        return c;
    }

    const uint32_t mask_;
    std::unique_ptr<T[]> ring_;
    std::atomic<uint32_t> head_{0}; // next slot written, moved by the producer
    std::atomic<uint32_t> tail_{0}; // next slot read, moved by the consumer
};
