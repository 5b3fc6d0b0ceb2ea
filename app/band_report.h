// The band monitor on the command line: its options (--band, --from, --to,
// --json, --log) and the lines it prints.
//
// A plain line per settled piece of text:
//   TIME  FREQ Hz  SNR dB  SPEED[ turbo]  TEXT
// with TIME as HH:MM:SS from the start of a file or the UTC time of live
// input, and FREQ at radio frequency when the rig tells its dial. --json
// prints one object per piece instead; --log appends the plain lines, each
// after the UTC date and time, flushed per line.
#pragma once

#include <CLI/App.hpp>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "core/band_news.h"
#include "core/radio_frequency.h"
#include "core/utc_text.h"

namespace zerun::cli {

struct BandCliOptions {
  bool band = false;
  double fromHz = 200, toHz = 3000;
  bool json = false;
  std::string log;
  CLI::Option *bandOption = nullptr, *fromOption = nullptr, *toOption = nullptr,
              *jsonOption = nullptr, *logOption = nullptr;
};

void AddBandOptions(CLI::App& cmd, BandCliOptions* o);

// The monitor's options from the command line's; speedSel -1 for auto. An
// error message when the options do not fit together.
std::optional<BandOptions> MakeBandOptions(const BandCliOptions& o, int speedSel, bool lsbGiven,
                                           std::string* error);

// A radio frequency for a piece: the dial and sideband of the rig, when known.
struct DialInfo {
  bool known = false;
  double dialHz = 0;
  Sideband sideband = Sideband::kUnknown;
};

// Prints the monitor's pieces of text and keeps the log.
class BandReport {
 public:
  // live: times are UTC from startUtc (seconds since the epoch, fractions
  // kept); otherwise from the start of the file.
  BandReport(const BandCliOptions& o, bool live, double startUtc);
  BandReport(const BandReport&) = delete;
  BandReport& operator=(const BandReport&) = delete;
  // False, with a message, when the log cannot be opened for appending.
  bool Open(std::string* error);
  ~BandReport();
  // Live input: the UTC time of its first sample.
  void SetStartUtc(double seconds) { start_utc_ = seconds; }

  // One piece of news; text goes out, the rest on standard error.
  void Take(const BandNews& news, const DialInfo& dial);
  // False when a log line could not be written (the first failure is told
  // on standard error; later lines are still tried).
  bool LogOk() const { return log_ok_; }
  int Pieces() const { return pieces_; }

 private:
  std::string PlainLine(const BandNews& n, const DialInfo& dial) const;
  std::string JsonLine(const BandNews& n, const DialInfo& dial) const;

  BandCliOptions o_;
  bool live_;
  double start_utc_;
  std::FILE* log_ = nullptr;
  bool log_ok_ = true;
  int pieces_ = 0;
};

}  // namespace zerun::cli
