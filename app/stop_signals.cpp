/*
 * Blocks the stop signals and takes them with sigwait on one thread, which records each, wakes the
 * window thread, and ends on the destructor's SIGUSR2.
 */
#include "app/stop_signals.h"

#include <pthread.h>
#include <signal.h>

namespace zerun::cli {
namespace {

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGUSR2);  // only for ending the signal thread itself
  return set;
}

}  // namespace

StopSignals::StopSignals(WindowThread& window) : window_(window) {
  sigset_t set = StopSet();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  thread_ = std::thread([this, set] {
    for (;;) {
      int sig = 0;
      if (sigwait(&set, &sig) != 0) continue;
      if (sig == SIGUSR2) return;
      // The number is stored before the flag, so whoever sees Requested() can already read
      // Signal().
      signal_.store(sig);
      requested_.store(true);
      window_.Wake();
    }
  });
}

StopSignals::~StopSignals() {
  pthread_kill(thread_.native_handle(), SIGUSR2);
  thread_.join();
}

}  // namespace zerun::cli
