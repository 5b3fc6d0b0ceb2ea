// A small parser for the command-line tools' options: "--name value",
// "--name=value" and flags, with clear errors for unknown or malformed ones.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zerun::cli {

class Args {
 public:
  // valued: options that take a value; flags: options that don't.
  Args(std::set<std::string> valued, std::set<std::string> flags)
      : valued_(std::move(valued)), flags_(std::move(flags)) {}

  // Parses argv[first..argc); false with *error set on a bad option.
  bool Parse(int argc, char** argv, int first, std::string* error);

  bool Has(const std::string& name) const { return values_.count(name) || set_.count(name); }
  std::optional<std::string> Value(const std::string& name) const;
  const std::vector<std::string>& Positional() const { return positional_; }

 private:
  std::set<std::string> valued_, flags_;
  std::map<std::string, std::string> values_;
  std::set<std::string> set_;
  std::vector<std::string> positional_;
};

// True when the arguments after the command ask for help.
bool WantsHelp(int argc, char** argv);

// Now plus seconds; no deadline (the far future) for seconds <= 0.
std::chrono::steady_clock::time_point DeadlineAfter(double seconds);

// Number parsing with range checks; false with *error naming the option.
bool ParseDouble(const std::string& option, const std::string& text, double lo, double hi,
                 double* out, std::string* error);
bool ParseSpeed(const std::string& text, int* speedSel, std::string* error);

}  // namespace zerun::cli
