/*
 * Reads the system clock and formats times through gmtime_r, which fills a local struct and so
 * shares no buffer between threads.
 */
#include "core/utc_text.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace zerun {

double UtcNow() {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string UtcText(double seconds, const char* format) {
  // Floor keeps times before the epoch right: -0.5 becomes -1, where a bare cast gives 0.
  const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace zerun
