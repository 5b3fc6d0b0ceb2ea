#include "app/cli_args.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/speed_params.h"

namespace zerun::cli {

bool Args::Parse(int argc, char** argv, int first, std::string* error) {
  bool onlyPositional = false;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    const bool shortOption =
        a.size() >= 2 && a[0] == '-' && a[1] != '-' && !(a[1] >= '0' && a[1] <= '9') && a[1] != '.';
    if (!onlyPositional && shortOption) {
      *error = "unknown option " + a + " (options are written out in full: see --help)";
      return false;
    }
    if (onlyPositional || a.size() < 2 || a.compare(0, 2, "--") != 0) {
      positional_.push_back(a);
      continue;
    }
    if (a == "--") {
      onlyPositional = true;
      continue;
    }
    std::string name = a.substr(2), value;
    bool hasValue = false;
    if (auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      hasValue = true;
    }
    if (valued_.count(name)) {
      if (!hasValue) {
        if (i + 1 >= argc) {
          *error = "option --" + name + " needs a value";
          return false;
        }
        value = argv[++i];
      }
      values_[name] = value;
    } else if (flags_.count(name)) {
      if (hasValue) {
        *error = "option --" + name + " takes no value";
        return false;
      }
      set_.insert(name);
    } else {
      *error = "unknown option --" + name;
      return false;
    }
  }
  return true;
}

std::optional<std::string> Args::Value(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::chrono::steady_clock::time_point DeadlineAfter(double seconds) {
  if (seconds <= 0) return std::chrono::steady_clock::time_point::max();
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(seconds));
}

bool WantsHelp(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") return true;
    if (a == "--") break;
  }
  return false;
}

bool ParseDouble(const std::string& option, const std::string& text, double lo, double hi,
                 double* out, std::string* error) {
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v)) {
    *error = "--" + option + ": \"" + text + "\" is not a number";
    return false;
  }
  if (v < lo || v > hi) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "--%s: %s is out of range (%g to %g)", option.c_str(),
                  text.c_str(), lo, hi);
    *error = buf;
    return false;
  }
  *out = v;
  return true;
}

bool ParseSpeed(const std::string& text, int* speedSel, std::string* error) {
  *speedSel = SpeedFromName(text);
  if (*speedSel >= 0) return true;
  *error = "--speed: \"" + text + "\" is not one of slow, normal, fast";
  return false;
}

}  // namespace zerun::cli
