// Auto-reset events and a wait on several of them.
//
// An AutoResetEvent is created not signalled. Set() signals it; a wait that
// takes the signal resets it, so several Set() calls before a wait count as
// one. WaitForAny() returns the index of the first signalled event in list
// order, which is how a stop request placed first wins over work signalled at
// the same time. Any thread may Set(); events are meant to be waited for by
// one thread at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace zerun {

class AutoResetEvent {
 public:
  AutoResetEvent() = default;
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void Set();
  void Reset();
  // Takes the signal if there is one, without waiting.
  bool TryTake();
  bool IsSet() const;

 private:
  friend int WaitForAny(std::initializer_list<AutoResetEvent*>,
                        std::chrono::steady_clock::time_point);
  struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
  };
  void Attach(Waiter* w);
  void Detach(Waiter* w);

  mutable std::mutex m_;
  std::atomic<bool> signalled_{false};  // written under m_, peeked at without it
  std::vector<Waiter*> waiters_;
};

constexpr int kWaitTimeout = -1;

// Waits until one of the events is signalled and takes that one signal.
// Returns its position in the list, or kWaitTimeout when the deadline passes.
int WaitForAny(
    std::initializer_list<AutoResetEvent*> events,
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

}  // namespace zerun
