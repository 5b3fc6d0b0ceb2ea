// A single value shared between the window thread and the workers.
//
// Reads and writes are atomic with relaxed order: a worker sees a change made
// by the window thread at its next read (the next block or buffer), and no
// other ordering is promised. Whatever must be seen together travels through
// the events, the window-thread calls or the ring lock instead.
#pragma once

#include <atomic>

namespace zerun {

template <typename T>
class Relaxed {
 public:
  constexpr Relaxed(T v = T{}) noexcept : v_(v) {}
  Relaxed(const Relaxed&) = delete;
  Relaxed& operator=(const Relaxed&) = delete;

  operator T() const noexcept { return v_.load(std::memory_order_relaxed); }
  Relaxed& operator=(T v) noexcept {
    v_.store(v, std::memory_order_relaxed);
    return *this;
  }
  T Load() const noexcept { return v_.load(std::memory_order_relaxed); }

 private:
  std::atomic<T> v_;
};

}  // namespace zerun
