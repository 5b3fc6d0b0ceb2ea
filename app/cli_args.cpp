/*
 * Builds typed options on the CLI11 parser and holds a few helpers for commands. The checks follow
 * the parser's convention that an empty string means accepted and anything else is the reason for
 * refusal. A value is checked as text before it is stored, so the storing code can rely on it. The
 * output pointers are written during the parse and must live until then. CheckShiftMult depends on
 * several options at once, so it is a separate call for when their values are known.
 */
#include "app/cli_args.h"

#include <sys/stat.h>

#include <CLI/Option.hpp>
#include <CLI/Validators.hpp>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/speed_params.h"
#include "tx/tone_freq.h"

namespace zerun::cli {

std::string CheckNumber(const std::string& text, double lo, double hi) {
  // strtod sets errno on a range error but does not clear it on success, so an old value would
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // Each test catches something different: empty text leaves end at the terminator as a full match
  // does, "12abc" stops at the a, 1e999 sets errno, and "inf" and "nan" parse without any error.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(v)) {
    return "\"" + text + "\" is not a number";
  }
  // Both ends of the range are allowed.
  if (v < lo || v > hi) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s is out of range (%g to %g)", text.c_str(), lo, hi);
    return buf;
  }
  return "";
}

CLI::Option* AddNumber(CLI::App& cmd, const std::string& name, double lo, double hi, double* out,
                       const std::string& type, const std::string& help) {
  // The parser prefixes a refusal with the option's name.
  auto inRange = [lo, hi](std::string& text) { return CheckNumber(text, lo, hi); };
  return cmd.add_option(name, *out, help)->check(CLI::Validator(inRange, ""))->type_name(type);
}

CLI::Option* AddChoice(CLI::App& cmd, const std::string& name, std::vector<std::string> choices,
                       int* index, const std::string& help) {
  // The same choices in two forms: "slow, normal, fast" for the refusal and "slow|normal|fast" for
  // the help.
  std::string list, alternatives;
  for (const std::string& c : choices) {
    list += (list.empty() ? "" : ", ") + c;
    alternatives += (alternatives.empty() ? "" : "|") + c;
  }
  // The lambdas hold copies of the lists, since they run during the parse, after this function has
  // returned.
  auto oneOf = [choices, list](std::string& text) {
    return std::find(choices.begin(), choices.end(), text) != choices.end()
               ? std::string()
               : "\"" + text + "\" is not one of " + list;
  };
  // An unknown word would store choices.size() here, but oneOf has refused it before this runs.
  auto store = [choices, index](const std::string& text) {
    *index = static_cast<int>(std::find(choices.begin(), choices.end(), text) - choices.begin());
  };
  return cmd.add_option_function<std::string>(name, store, help)
      ->check(CLI::Validator(oneOf, ""))
      ->type_name(alternatives);
}

CLI::Option* AddSpeed(CLI::App& cmd, int* speedSel, const std::string& help) {
  // AddChoice stores the position in the list as the speed, so the constants must match that
  // order.
  static_assert(kSlow == 0 && kNormal == 1 && kFast == 2);
  return AddChoice(cmd, "--speed", {std::begin(kSpeedNames), std::end(kSpeedNames)}, speedSel,
                   help);
}

CLI::Option* AddShiftMult(CLI::App& cmd, double* out) {
  auto aboveZero = [](std::string& text) {
    std::string why = CheckNumber(text, 0, 1e6);
    // CheckNumber lets the lower end through, so 0 itself needs this second test; -1 is already
    // out of range.
    if (why.empty() && std::strtod(text.c_str(), nullptr) <= 0) why = text + " is not above 0";
    return why;
  };
  return cmd
      .add_option("--shift-mult", *out,
                  "tone spacing factor, above 0 and at most what keeps every\n"
                  "tone between 10 and 5500 Hz (at --center 800: 48 at Fast,\n"
                  "391 at Normal, 3130 at Slow; default 1)")
      ->check(CLI::Validator(aboveZero, ""))
      ->type_name("F");
}

std::string CheckShiftMult(double factor, int speedSel, double centreHz) {
  // The limit follows from the centre and the bin width at this speed, taken with turbo off.
  const float most =
      MaxShiftFactor(static_cast<float>(centreHz), Derive(speedSel, false).binWidthHz);
  if (factor <= most) return "";
  char buf[200];
  std::snprintf(buf, sizeof buf,
                "--shift-mult %g puts the outer tones outside 10 to 5500 Hz at %s speed with "
                "--center %g: at most %.4g there",
                factor, SpeedName(speedSel), centreHz, std::floor(most * 1e4) / 1e4);
  return buf;
}

CLI::Option* AddAudioBackend(CLI::App& cmd, AudioBackend* out) {
  auto store = [out](const std::string& text) {
    std::string unused;
    ParseAudioBackend(text, out, &unused);  // the check below has passed
  };
  // Parses into a throwaway only to learn whether the word is known; store parses it again into
  // *out.
  auto known = [](std::string& text) {
    AudioBackend unused;
    std::string why;
    return ParseAudioBackend(text, &unused, &why)
               ? std::string()
               : "\"" + text + "\" is not one of pulse, portaudio, auto";
  };
  return cmd
      .add_option_function<std::string>("--audio", store,
                                        "the sound back end (default: pulse when a sound server\n"
                                        "answers, portaudio otherwise)")
      ->check(CLI::Validator(known, ""))
      ->type_name("pulse|portaudio");
}

// Comparing device and inode also matches links and different spellings of a path. A path that
// cannot be looked up, such as an output file not yet created, gives false.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::chrono::steady_clock::time_point DeadlineAfter(double seconds) {
  // Returned as it is, since adding anything to the largest time point would overflow.
  if (seconds <= 0) return std::chrono::steady_clock::time_point::max();
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(seconds));
}

int UsageError(const char* command, const std::string& mistake) {
  std::fprintf(stderr, "zerun: %s\nrun \"zerun %s --help\" for its options\n", mistake.c_str(),
               command);
  return 2;
}

}  // namespace zerun::cli
