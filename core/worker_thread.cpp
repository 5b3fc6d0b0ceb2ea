#include "core/worker_thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace zerun {
namespace {

int NiceStep(ThreadPriority p) {
  switch (p) {
    case ThreadPriority::kIdle:
      return 19;
    case ThreadPriority::kLowest:
      return 10;
    case ThreadPriority::kLower:
      return 5;
    case ThreadPriority::kNormal:
      return 0;
    case ThreadPriority::kHigher:
      return -2;
    case ThreadPriority::kHighest:
      return -5;
    case ThreadPriority::kTimeCritical:
      return -10;
  }
  return 0;
}

// The nice value of a thread of priority p: relative to the process's own
// (its main thread's), as a thread's priority sits within its process's
// priority class. A program started with nice keeps every thread low.
int NiceFor(ThreadPriority p) {
  errno = 0;
  const int process = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  return std::clamp((errno ? 0 : process) + NiceStep(p), -20, 19);
}

}  // namespace

WorkerThread::~WorkerThread() {
  // Owners end their workers with WaitFor(); this only guards against a
  // worker left running by an exception unwinding its owner.
  if (thread_.joinable()) thread_.join();
}

void WorkerThread::Start() {
  thread_ = std::thread([this] { Run(); });
}

void WorkerThread::Run() {
  {
    std::lock_guard lock(prio_mu_);
    tid_ = static_cast<int>(::syscall(SYS_gettid));
  }
  ApplyPriority();
  Execute();
  finished_.store(true, std::memory_order_release);
  window_.Wake();
}

void WorkerThread::WaitFor() {
  if (!thread_.joinable()) return;
  window_.RunUntil([this] { return Finished(); });
  thread_.join();
  // Calls the worker posted just before it ended run now, while whatever they
  // refer to still exists.
  window_.ProcessPending();
}

void WorkerThread::SetPriority(ThreadPriority p) {
  {
    std::lock_guard lock(prio_mu_);
    priority_ = p;
  }
  ApplyPriority();
}

void WorkerThread::ApplyPriority() {
  std::lock_guard lock(prio_mu_);
  if (tid_ == 0) return;  // applied by the thread itself when it starts
  // A refused change (no privilege to raise) leaves the thread as it is.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), NiceFor(priority_));
}

}  // namespace zerun
