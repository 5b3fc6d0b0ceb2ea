// Brief busy-waiting for hand-offs between threads that come within
// microseconds. Worth it only when another processor can run the thread that
// is waited for: on a single processor a spin only delays it.
#pragma once

#include <thread>

namespace zerun {

// Spin iterations to try before sleeping: 0 when the process may use only
// one processor.
int SpinBudget(int iterations);

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace zerun
