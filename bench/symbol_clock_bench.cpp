// The symbol clock on this machine: tick start times against the ideal
// schedule (enable time + k * interval) and the drift after the last tick.
//   symbol_clock_bench [--interval MS] [--ticks N] [--handler-ms MS]
// The handler sleeps for --handler-ms, as the parallel port's strobe does.
// Prints the median, 99th percentile and worst lateness of the tick starts,
// the earliest tick, and the offset of the last tick (the drift).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/window_thread.h"
#include "tx/threaded_timer.h"

int main(int argc, char** argv) {
  using namespace zerun;
  using Clock = std::chrono::steady_clock;
  unsigned interval = 100, ticks = 200, handlerMs = 30;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    const unsigned v = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    if (opt == "--interval") interval = v;
    if (opt == "--ticks") ticks = v;
    if (opt == "--handler-ms") handlerMs = v;
  }
  WindowThread window;
  TThreadedTimer timer(window);
  timer.SetThreadPriority(ThreadPriority::kHighest);
  std::vector<Clock::time_point> at;
  at.reserve(ticks);
  timer.SetInterval(interval);
  timer.SetOnTimer([&](TThreadedTimer&) {
    at.push_back(Clock::now());
    if (handlerMs) std::this_thread::sleep_for(std::chrono::milliseconds(handlerMs));
  });
  const Clock::time_point t0 = Clock::now();
  timer.SetEnabled(true);
  window.RunUntil([&] { return at.size() >= ticks; });
  timer.SetEnabled(false);

  // Offset of each tick from the first tick + k * interval, in
  // milliseconds; the first tick's own delay after the enable is shown apart.
  std::vector<double> off;
  for (size_t k = 0; k < at.size(); ++k) {
    const auto ideal = at[0] + std::chrono::milliseconds(static_cast<long long>(interval) * k);
    off.push_back(std::chrono::duration<double, std::milli>(at[k] - ideal).count());
  }
  const double firstLate = std::chrono::duration<double, std::milli>(at[0] - t0).count() - interval;
  std::vector<double> sorted = off;
  std::sort(sorted.begin(), sorted.end());
  auto pct = [&](double p) {
    return sorted[std::min(sorted.size() - 1, size_t(p * sorted.size()))];
  };
  if (std::getenv("ZERUN_BENCH_DUMP"))
    for (double o : off) std::printf("%.2f\n", o);
  std::printf("symbol clock: %u ticks at %u ms, handler %u ms\n", ticks, interval, handlerMs);
  std::printf(
      "  tick start minus ideal: median %.2f ms, p99 %.2f ms, worst %.2f ms, earliest %.2f ms\n",
      pct(0.5), pct(0.99), sorted.back(), sorted.front());
  std::printf("  first tick %.2f ms after one interval from the enable\n", firstLate);
  std::printf("  drift after the last tick: %.2f ms (over %.1f s)\n", off.back(),
              interval * ticks / 1000.0);
  return 0;
}
