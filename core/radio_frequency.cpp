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

bool ParseSideband(const std::string& text, Sideband* out) {
  std::string t;
  for (char c : text) t += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (t == "usb") {
    *out = Sideband::kUpper;
  } else if (t == "lsb") {
    *out = Sideband::kLower;
  } else {
    return false;
  }
  return true;
}

const char* SidebandModeName(Sideband sideband) {
  switch (sideband) {
    case Sideband::kUpper:
      return "USB";
    case Sideband::kLower:
      return "LSB";
    case Sideband::kUnknown:
      break;
  }
  return "";
}

}  // namespace zerun
