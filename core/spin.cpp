#include "core/spin.h"

#include <sched.h>

namespace zerun {

int SpinBudget(int iterations) {
  static const bool several = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return false;
    return CPU_COUNT(&set) > 1;
  }();
  return several ? iterations : 0;
}

}  // namespace zerun
