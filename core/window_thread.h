// The window thread: the one thread that runs every handler and every call
// that a worker makes "synchronously" on it.
//
// The thread that constructs a WindowThread becomes the window thread. Workers
// call Synchronize(fn), which queues fn and blocks until the window thread has
// run it. The window thread runs queued calls in ProcessPending(), which the
// Qt front end calls from a posted event (see SetWakeHook) and the
// command-line tools from RunUntil(). RunUntil() also serves the queue while
// the window thread waits for a worker to end, so stopping a worker never
// deadlocks against a call that the worker is waiting for.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace zerun {

class WindowThread {
 public:
  WindowThread();
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  bool IsWindowThread() const { return std::this_thread::get_id() == id_; }

  // Runs fn on the window thread and returns after it has run. On the window
  // thread itself fn runs at once.
  void Synchronize(const std::function<void()>& fn);

  // Queues fn for the window thread without waiting for it. With wake false
  // the call waits for whatever wakes the window thread next (for display
  // updates that can ride along with the next synchronised call).
  void Post(std::function<void()> fn, bool wake = true);

  // Tells a window thread waiting in RunUntil() to look at its condition
  // again. Any thread may call it.
  void Wake();

  // Window thread: runs every queued call; returns how many ran.
  int ProcessPending();
  // Window thread: whether a queued call is running now (a view must not
  // run a nested event loop from inside one).
  bool Serving() const { return serving_ > 0; }

  // Window thread: serves queued calls until done() holds. done() is checked
  // after every batch of calls and after every Wake().
  void RunUntil(const std::function<bool()>& done);
  // The same, but also returns when the deadline has passed; true when done()
  // held.
  bool RunUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

  // Called (on any thread) whenever a call is queued or Wake() is called, so
  // that an event loop of another toolkit can schedule ProcessPending().
  void SetWakeHook(std::function<void()> hook);

 private:
  struct Call {
    std::function<void()> fn;
    std::atomic<bool>* done = nullptr;  // set once fn has run; null for posted calls
  };
  void Notify(std::unique_lock<std::mutex>& lock);

  std::thread::id id_;
  std::mutex mu_;
  std::condition_variable work_cv_;
  std::condition_variable done_cv_;
  std::deque<Call> queue_;
  unsigned wakes_ = 0;
  int serving_ = 0;  // window thread only
  std::function<void()> hook_;
};

}  // namespace zerun
