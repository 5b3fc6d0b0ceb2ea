#include "core/radio_frequency.h"

#include <cstdio>

namespace zerun {

std::optional<double> RadioFrequencyHz(double dialHz, Sideband sideband, double audioHz) {
  switch (sideband) {
    case Sideband::kUpper:
      return dialHz + audioHz;
    case Sideband::kLower:
      return dialHz - audioHz;
    case Sideband::kUnknown:
      break;
  }
  return std::nullopt;
}

std::string RadioFrequencyText(double hz) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f Hz", hz);
  return buf;
}

}  // namespace zerun
