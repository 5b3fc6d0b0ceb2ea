// The symbol clock: a periodic timer whose period is measured by a worker
// thread of its own (TTimerThread) and whose ticks run synchronously on the
// window thread.
//
// The period runs from the start of one tick to the start of the next: the
// thread waits only for what is left of Interval after the tick handler has
// returned, so a handler that takes 100 ms does not lengthen the symbol. A
// tick that takes Interval or longer is followed at once by the next.
//
// Pausing (Enabled false, Interval 0, no handler) stops the thread wherever
// it is; a wait interrupted by a pause keeps its deadline, so when the timer
// is enabled again the next tick comes at that deadline, or at once if it has
// passed. A tick already handed to the window thread when the timer is
// disabled still runs: handlers must tolerate a late tick.
//
// Threads: every member is called on the window thread (the thread that owns
// the WindowThread). The timer thread reads Interval at each wait and hands
// each tick to the window thread through WindowThread::Synchronize.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/window_thread.h"
#include "core/worker_thread.h"

namespace zerun {

// The millisecond clock the timer thread measures with, and its timed wait.
// Tests drive a clock of their own; the program uses SteadyTimerClock.
class TimerClock {
 public:
  virtual ~TimerClock() = default;
  // Milliseconds since an arbitrary start; differences are taken modulo 2^32
  // as with a system tick count, so a wrap of the counter is harmless.
  virtual uint32_t TickCount() = 0;
  // Blocks on cv (lock held by the caller, released while blocked) until
  // notified or until the clock has reached deadline (a TickCount value).
  // May return early; the caller checks its state and the time again.
  virtual void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         uint32_t deadline) = 0;
};

// The monotonic system clock in whole milliseconds.
class SteadyTimerClock : public TimerClock {
 public:
  uint32_t TickCount() override;
  void WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 uint32_t deadline) override;
};

class TThreadedTimer;

class TTimerThread : public WorkerThread {
 public:
  TTimerThread(WindowThread& window, TThreadedTimer& owner);

 protected:
  void Execute() override;

 private:
  TThreadedTimer& OwnerTimer;
};

class TThreadedTimer {
 public:
  using Handler = std::function<void(TThreadedTimer& sender)>;

  // clock: null for the system clock.
  explicit TThreadedTimer(WindowThread& window, std::shared_ptr<TimerClock> clock = nullptr);
  ~TThreadedTimer();
  TThreadedTimer(const TThreadedTimer&) = delete;
  TThreadedTimer& operator=(const TThreadedTimer&) = delete;

  bool Enabled() const { return enabled_; }
  uint32_t Interval() const { return interval_; }
  ThreadPriority GetThreadPriority() const { return priority_; }

  void SetEnabled(bool value);
  void SetInterval(uint32_t ms);
  void SetOnTimer(Handler handler);
  void SetThreadPriority(ThreadPriority value);

  // Runs the handler with this timer as sender, if one is assigned.
  void Timer();
  // Ends the current thread at once and replaces it by a fresh one, which
  // ticks a full Interval later if the timer stays enabled.
  void Kill();
  // Ends the thread's current wait at once: the next tick comes now.
  void Stop();

 private:
  friend class TTimerThread;
  void UpdateTimer();
  bool ShouldRun() const { return interval_ != 0 && enabled_ && static_cast<bool>(on_timer_); }
  void NewThread();
  void EndThread();

  WindowThread& window_;
  std::shared_ptr<TimerClock> clock_;
  bool enabled_ = false;
  std::atomic<uint32_t> interval_{1000};
  Handler on_timer_;
  std::unique_ptr<TTimerThread> TimerThread;
  ThreadPriority priority_ = ThreadPriority::kNormal;
  bool started_ = false;  // TimerThread has been started

  // Shared with the timer thread, under mu_. kill_ and stop_ play the parts
  // of the kill and stop events (auto-reset flags).
  std::mutex mu_;
  std::condition_variable cv_;
  bool kill_ = false;
  bool stop_ = false;
  bool paused_ = true;
  bool terminated_ = false;
};

}  // namespace zerun
