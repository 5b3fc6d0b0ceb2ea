#include "core/rig_settings.h"

namespace zerun {

namespace {
struct PttName {
  PttType type;
  const char* name;
};
constexpr PttName kPttNames[] = {{PttType::kNone, "none"},
                                 {PttType::kCat, "cat"},
                                 {PttType::kRts, "rts"},
                                 {PttType::kDtr, "dtr"}};
}  // namespace

bool ParsePttType(const std::string& text, PttType* out) {
  for (const PttName& p : kPttNames) {
    if (text == p.name) {
      *out = p.type;
      return true;
    }
  }
  return false;
}

const char* PttTypeName(PttType type) {
  for (const PttName& p : kPttNames) {
    if (p.type == type) return p.name;
  }
  return "none";
}

bool IsNetworkPort(const std::string& port) {
  return !port.empty() && port[0] != '/' && port.find(':') != std::string::npos;
}

}  // namespace zerun
