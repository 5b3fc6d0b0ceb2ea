// Times in UTC: the clock, and a time as text. Any thread.
#pragma once

#include <string>

namespace zerun {

// Now, in seconds since the epoch, fractions included.
double UtcNow();

// A time as UTC text, in a strftime format ("%Y-%m-%d %H:%M:%S"), from
// seconds since the epoch (fractions dropped).
std::string UtcText(double seconds, const char* format);

}  // namespace zerun
