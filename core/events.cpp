#include "core/events.h"

#include <algorithm>

#include "core/spin.h"

namespace zerun {

void AutoResetEvent::Set() {
  // The waiters are woken under the event's lock: a waiter detaches under the
  // same lock before its wait ends, so none can vanish while it is woken.
  // (Lock order: event, then waiter; a waiter never holds its own lock while
  // taking an event's.)
  std::lock_guard lock(m_);
  signalled_ = true;
  for (Waiter* w : waiters_) {
    std::lock_guard wl(w->m);
    w->woken = true;
    w->cv.notify_one();
  }
}

void AutoResetEvent::Reset() {
  std::lock_guard lock(m_);
  signalled_ = false;
}

bool AutoResetEvent::TryTake() {
  std::lock_guard lock(m_);
  bool was = signalled_;
  signalled_ = false;
  return was;
}

bool AutoResetEvent::IsSet() const {
  std::lock_guard lock(m_);
  return signalled_;
}

void AutoResetEvent::Attach(Waiter* w) {
  std::lock_guard lock(m_);
  waiters_.push_back(w);
}

void AutoResetEvent::Detach(Waiter* w) {
  std::lock_guard lock(m_);
  waiters_.erase(std::remove(waiters_.begin(), waiters_.end(), w), waiters_.end());
}

int WaitForAny(std::initializer_list<AutoResetEvent*> events,
               std::chrono::steady_clock::time_point deadline) {
  // A signal that comes within a few microseconds is taken without going to
  // sleep: the hand-offs between the receive threads come that quickly, and a
  // sleep and wake-up costs far more.
  for (int spin = SpinBudget(200); spin > 0; --spin) {
    int i = 0;
    for (AutoResetEvent* e : events) {
      if (e->signalled_.load(std::memory_order_relaxed) && e->TryTake()) return i;
      ++i;
    }
    CpuRelax();
  }
  AutoResetEvent::Waiter waiter;
  for (AutoResetEvent* e : events) e->Attach(&waiter);
  int result = kWaitTimeout;
  for (;;) {
    int i = 0;
    for (AutoResetEvent* e : events) {
      if (e->TryTake()) {
        result = i;
        break;
      }
      ++i;
    }
    if (result != kWaitTimeout) break;
    std::unique_lock lock(waiter.m);
    if (deadline == std::chrono::steady_clock::time_point::max()) {
      waiter.cv.wait(lock, [&] { return waiter.woken; });
    } else if (!waiter.cv.wait_until(lock, deadline, [&] { return waiter.woken; })) {
      break;  // timed out with nothing signalled
    }
    waiter.woken = false;
  }
  for (AutoResetEvent* e : events) e->Detach(&waiter);
  return result;
}

}  // namespace zerun
