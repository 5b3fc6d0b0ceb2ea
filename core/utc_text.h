// A time as UTC text, in a strftime format ("%Y-%m-%d %H:%M:%S"), from
// seconds since the epoch (fractions dropped). Pure; any thread.
#pragma once

#include <string>

namespace zerun {

std::string UtcText(double seconds, const char* format);

}  // namespace zerun
