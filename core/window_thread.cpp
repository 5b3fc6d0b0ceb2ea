/*
 * Carries calls from workers to the window thread through one queue under mu_, run in the order
 * queued. work_cv_ wakes the window thread, and done_cv_ the workers waiting in Synchronize.
 */
#include "core/window_thread.h"

#include "core/spin.h"

namespace zerun {

WindowThread::WindowThread() : id_(std::this_thread::get_id()) {}

// Takes the lock held and returns with it released, so the hook may itself call Post or Wake.
void WindowThread::Notify(std::unique_lock<std::mutex>& lock) {
  ++wakes_;
  std::function<void()> hook = hook_;
  lock.unlock();
  work_cv_.notify_one();
  if (hook) hook();
}

void WindowThread::Synchronize(const std::function<void()>& fn) {
  // Queueing here would leave the window thread waiting for itself.
  if (IsWindowThread()) {
    fn();
    return;
  }
  std::atomic<bool> done{false};
  std::unique_lock lock(mu_);
  queue_.push_back(Call{fn, &done});
  Notify(lock);
  // Most calls are short display updates: a brief spin usually sees them
  // done and spares this thread a sleep and a wake-up.
  for (int i = SpinBudget(4000); i > 0 && !done.load(std::memory_order_acquire); --i) CpuRelax();
  if (done.load(std::memory_order_acquire)) return;
  lock.lock();
  done_cv_.wait(lock, [&] { return done.load(std::memory_order_acquire); });
}

void WindowThread::Post(std::function<void()> fn, bool wake) {
  std::unique_lock lock(mu_);
  queue_.push_back(Call{std::move(fn), nullptr});
  if (wake) Notify(lock);
}

void WindowThread::Wake() {
  std::unique_lock lock(mu_);
  Notify(lock);
}

int WindowThread::ProcessPending() {
  int ran = 0;
  std::unique_lock lock(mu_);
  while (!queue_.empty()) {
    Call call = std::move(queue_.front());
    queue_.pop_front();
    // Unlocked while fn runs, so fn and the workers can queue more calls; those run in this same
    // loop.
    lock.unlock();
    ++serving_;
    call.fn();
    --serving_;
    ++ran;
    lock.lock();
    if (call.done) {
      // Stored under the lock, so it cannot fall between a waiter's check and its sleep. The flag
      // lives on the waiter's stack and is not touched after this.
      call.done->store(true, std::memory_order_release);
      done_cv_.notify_all();
    }
  }
  return ran;
}

void WindowThread::RunUntil(const std::function<bool()>& done) {
  RunUntil(done, std::chrono::steady_clock::time_point::max());
}

bool WindowThread::RunUntil(const std::function<bool()>& done,
                            std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    unsigned seen;
    {
      std::lock_guard lock(mu_);
      // Read before the queue and done() are looked at, so a Wake() arriving during either ends
      // the wait below at once.
      seen = wakes_;
    }
    ProcessPending();
    if (done()) return true;
    std::unique_lock lock(mu_);
    auto ready = [&] { return wakes_ != seen || !queue_.empty(); };
    // Waiting without a limit avoids clock arithmetic on the largest time point, which could
    // overflow.
    if (deadline == std::chrono::steady_clock::time_point::max()) {
      work_cv_.wait(lock, ready);
    } else if (!work_cv_.wait_until(lock, deadline, ready)) {
      return false;
    }
  }
}

void WindowThread::SetWakeHook(std::function<void()> hook) {
  std::lock_guard lock(mu_);
  hook_ = std::move(hook);
}

}  // namespace zerun
