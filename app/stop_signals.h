// Ctrl+C, SIGTERM and SIGHUP for the command-line tools: both signals are blocked in
// every thread and taken by one thread of their own, which marks the stop and
// wakes the window thread; the tool then ends the run in order (devices
// closed, recordings finalised, log closed).
//
// Construct before any other thread starts, so that every thread inherits
// the blocked signals.
#pragma once

#include <atomic>
#include <thread>

#include "core/window_thread.h"

namespace zerun::cli {

class StopSignals {
 public:
  explicit StopSignals(WindowThread& window);
  ~StopSignals();
  bool Requested() const { return requested_.load(); }
  int Signal() const { return signal_.load(); }

 private:
  WindowThread& window_;
  std::atomic<bool> requested_{false};
  std::atomic<int> signal_{0};
  std::thread thread_;
};

}  // namespace zerun::cli
