#include "core/events.h"

#include <algorithm>

namespace zerun {

void AutoResetEvent::Set() {
  std::vector<Waiter*> wake;
  {
    std::lock_guard lock(m_);
    signalled_ = true;
    wake = waiters_;
  }
  for (Waiter* w : wake) {
    std::lock_guard lock(w->m);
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
