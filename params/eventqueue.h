// A first-in first-out ring whose operations never touch the heap. The editor pushes on
// the main thread, the audio thread pops; both under the owner's lock. std::deque would
// hand a node block back to the allocator inside pop_front, that is on the audio thread.
// The ring is made larger only through adopt(), with storage the caller allocated.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

template <class T> class EventQueue {
public:
    explicit EventQueue(size_t capacity = 256) : ring_(capacity ? capacity : 1) {}

    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == ring_.size(); }
    size_t size() const { return count_; }
    size_t capacity() const { return ring_.size(); }
    const T& front() const { return ring_[head_]; }
    T& back() { return ring_[(head_ + count_ - 1) % ring_.size()]; }
    const T& at(size_t i) const { return ring_[(head_ + i) % ring_.size()]; }

    // Appends v; false (nothing stored) when the ring is full.
    bool push_back(const T& v) {
        if (full()) return false;
        ring_[(head_ + count_) % ring_.size()] = v;
        ++count_;
        return true;
    }
    void pop_front() {
        head_ = (head_ + 1) % ring_.size();
        --count_;
    }
    void clear() { head_ = count_ = 0; }

    // Takes storage (larger than size()) as the ring, keeping the records in order;
    // storage receives the old ring, for the caller to free outside the lock.
    void adopt(std::vector<T>& storage) {
        for (size_t i = 0; i < count_; ++i) storage[i] = at(i);
        ring_.swap(storage);
        head_ = 0;
    }

    // Keeps, in order, the records i for which keep(i) is true (i counts from the front
    // before anything is removed).
    template <class Keep> void keepIf(Keep keep) {
        size_t n = 0;
        for (size_t i = 0; i < count_; ++i) {
            if (!keep(i)) continue;
            T v = at(i);
            ring_[(head_ + n) % ring_.size()] = std::move(v);
            ++n;
        }
        count_ = n;
    }

private:
    std::vector<T> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
};
