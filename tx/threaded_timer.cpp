#include "tx/threaded_timer.h"

#include <chrono>

namespace zerun {

uint32_t SteadyTimerClock::TickCount() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SteadyTimerClock::WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                 uint32_t deadline) {
  using namespace std::chrono;
  // The deadline as a steady_clock time: the same millisecond count, widened
  // by the part of now above 32 bits.
  const auto now = steady_clock::now();
  const uint32_t nowMs =
      static_cast<uint32_t>(duration_cast<milliseconds>(now.time_since_epoch()).count());
  const int32_t left = static_cast<int32_t>(deadline - nowMs);
  if (left <= 0) return;
  const auto nowFloor = time_point_cast<milliseconds>(now);
  cv.wait_until(lock, nowFloor + milliseconds(left));
}

TTimerThread::TTimerThread(WindowThread& window, TThreadedTimer& owner)
    : WorkerThread(window), OwnerTimer(owner) {
  SetPriority(owner.priority_);
}

void TTimerThread::Execute() {
  TThreadedTimer& t = OwnerTimer;
  TimerClock& clock = *t.clock_;
  uint32_t elapsed = 0;  // milliseconds taken by the previous tick
  uint32_t t0 = 0;       // start of the previous tick
  bool first = true;     // no tick yet: the first comes a full Interval after the start
  std::unique_lock lock(t.mu_);
  while (!t.terminated_) {
    const uint32_t interval = t.interval_.load(std::memory_order_relaxed);
    bool onTime = false;  // the wait ended at its deadline
    uint32_t deadline = 0;
    if (elapsed < interval) {
      t.stop_ = false;
      // What is left of the period after the tick: Interval - elapsed from
      // the end of the tick, which is Interval from its start.
      deadline = first ? clock.TickCount() + interval : t0 + interval;
      bool paused = false;
      for (;;) {
        if (t.kill_) {
          t.kill_ = false;
          return;
        }
        if (t.paused_) {
          // A pause keeps the deadline: after the resume the wait goes on
          // to the same moment, or ends at once if it has passed.
          paused = true;
          t.cv_.wait(lock);
          continue;
        }
        if (t.stop_) {
          t.stop_ = false;
          break;
        }
        if (static_cast<int32_t>(deadline - clock.TickCount()) <= 0) {
          onTime = !paused;
          break;
        }
        clock.WaitUntil(lock, t.cv_, deadline);
      }
    }
    // A paused thread delivers no new tick.
    while (t.paused_ && !t.kill_ && !t.terminated_) t.cv_.wait(lock);
    if (t.kill_) {
      t.kill_ = false;
      return;
    }
    if (t.terminated_) continue;

    lock.unlock();
    // A tick that follows a timed-out wait is timed from its deadline, so a
    // late wake-up of this thread does not push the rest of the schedule
    // back (unless it was a whole period late).
    const uint32_t now = clock.TickCount();
    t0 = onTime && now - deadline < interval ? deadline : now;
    first = false;
    bool failed = false;
    Window().Synchronize([&t, &failed] {
      try {
        t.Timer();
      } catch (...) {
        failed = true;
      }
    });
    elapsed = clock.TickCount() - t0;
    // A handler that fails ends the thread; no further ticks come until the
    // thread is replaced (Kill).
    if (failed) return;
    lock.lock();
  }
}

TThreadedTimer::TThreadedTimer(WindowThread& window, std::shared_ptr<TimerClock> clock)
    : window_(window), clock_(clock ? std::move(clock) : std::make_shared<SteadyTimerClock>()) {
  TimerThread = std::make_unique<TTimerThread>(window_, *this);
}

TThreadedTimer::~TThreadedTimer() {
  enabled_ = false;
  EndThread();
}

void TThreadedTimer::EndThread() {
  {
    std::lock_guard lock(mu_);
    terminated_ = true;
    kill_ = true;
    paused_ = false;
  }
  cv_.notify_all();
  if (started_) TimerThread->WaitFor();
  started_ = false;
}

void TThreadedTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  UpdateTimer();
}

void TThreadedTimer::SetInterval(uint32_t ms) {
  if (ms == interval_.load(std::memory_order_relaxed)) return;
  interval_.store(ms, std::memory_order_relaxed);
  UpdateTimer();
}

void TThreadedTimer::SetOnTimer(Handler handler) {
  on_timer_ = std::move(handler);
  UpdateTimer();
}

void TThreadedTimer::SetThreadPriority(ThreadPriority value) {
  if (value == priority_) return;
  priority_ = value;
  TimerThread->SetPriority(value);
  UpdateTimer();
}

void TThreadedTimer::UpdateTimer() {
  const bool run = ShouldRun();
  {
    std::lock_guard lock(mu_);
    paused_ = !run;
  }
  cv_.notify_all();
  if (run && !started_) {
    started_ = true;
    TimerThread->Start();
  }
}

void TThreadedTimer::Timer() {
  if (on_timer_) on_timer_(*this);
}

void TThreadedTimer::Kill() {
  {
    std::lock_guard lock(mu_);
    kill_ = true;
  }
  cv_.notify_all();
  if (started_) TimerThread->WaitFor();
  {
    std::lock_guard lock(mu_);
    kill_ = false;
    stop_ = false;
    // The fresh thread runs at once unless the timer cannot tick (a timer
    // with no handler or no interval stays quiet).
    paused_ = !ShouldRun();
  }
  TimerThread = std::make_unique<TTimerThread>(window_, *this);
  started_ = true;
  TimerThread->Start();
}

void TThreadedTimer::Stop() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
}

}  // namespace zerun
