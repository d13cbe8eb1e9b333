// A first-in first-out queue whose removals never touch the heap. The editor pushes
// on the main thread, the audio thread pops; both under the owner's lock. std::deque
// would hand a node block back to the allocator inside pop_front, that is on the
// audio thread; this ring only ever grows, and only in push_back.
#pragma once

#include <cstddef>
#include <vector>

template <class T> class EventQueue {
public:
    explicit EventQueue(size_t capacity = 256) : ring_(capacity ? capacity : 1) {}

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    const T& front() const { return ring_[head_]; }

    // May allocate when the ring is full (main thread).
    void push_back(const T& v) {
        if (count_ == ring_.size()) grow();
        ring_[(head_ + count_) % ring_.size()] = v;
        ++count_;
    }
    // Never allocates or frees.
    void pop_front() {
        head_ = (head_ + 1) % ring_.size();
        --count_;
    }
    void clear() { head_ = count_ = 0; }

private:
    void grow() {
        std::vector<T> bigger(ring_.size() * 2);
        for (size_t i = 0; i < count_; ++i) bigger[i] = ring_[(head_ + i) % ring_.size()];
        ring_.swap(bigger);
        head_ = 0;
    }
    std::vector<T> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
};
