#include "core/utc_text.h"

#include <cmath>
#include <ctime>

namespace zerun {

std::string UtcText(double seconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace zerun
