// Base of the worker threads (processing, file reader, re-queue, timer).
//
// Start() runs Execute() on a new std::thread. WaitFor() is called on the
// window thread: it keeps serving the worker's synchronised calls until the
// worker has ended, then joins it. Priorities are relative to the process's
// own nice value (a program run with nice keeps its threads below others)
// and best effort: a refused raise is ignored, nothing requires extra
// privileges.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "core/window_thread.h"

namespace zerun {

enum class ThreadPriority { kIdle, kLowest, kLower, kNormal, kHigher, kHighest, kTimeCritical };

class WorkerThread {
 public:
  explicit WorkerThread(WindowThread& window) : window_(window) {}
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  virtual ~WorkerThread();

  void Start();
  // Window thread: serves synchronised calls until Execute() has returned.
  void WaitFor();
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  void SetPriority(ThreadPriority p);

 protected:
  virtual void Execute() = 0;
  WindowThread& Window() { return window_; }

 private:
  void Run();
  void ApplyPriority();

  WindowThread& window_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
  std::mutex prio_mu_;
  int tid_ = 0;
  ThreadPriority priority_ = ThreadPriority::kNormal;
};

}  // namespace zerun
