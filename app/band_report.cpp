/*
 * Registers the options of the band monitor, checks them together once they are parsed, and writes
 * out what the monitor finds. AddBandOptions has the parser store into a BandCliOptions, which
 * MakeBandOptions turns into the monitor's own settings and from which a BandReport is built. Open
 * comes before the first Take, or no log is kept; for live input the start time must be set by
 * then too, since it is added to each piece's offset. Take sends text to standard output and the
 * log, other news to standard error.
 */
#include "app/band_report.h"

#include <CLI/Option.hpp>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "app/cli_args.h"
#include "core/speed_params.h"
#include "core/text_escape.h"
#include "core/utc_text.h"

namespace zerun::cli {

void AddBandOptions(CLI::App& cmd, BandCliOptions* o) {
  o->bandOption =
      cmd.add_flag("--band", o->band, "read every signal of the mode between --from and --to");
  o->fromOption = AddNumber(cmd, "--from", 50, 5000, &o->fromHz, "HZ",
                            "with --band: the lowest centre looked at (default 200)");
  o->toOption = AddNumber(cmd, "--to", 50, 5000, &o->toHz, "HZ",
                          "with --band: the highest centre looked at (default 3000)");
  o->jsonOption = cmd.add_flag("--json", o->json, "with --band: one JSON object per piece of text");
  o->logOption =
      cmd.add_option("--log", o->log, "with --band: append the lines to FILE")->type_name("FILE");
}

std::optional<BandOptions> MakeBandOptions(const BandCliOptions& o, int speedSel, bool lsbGiven,
                                           std::string* error) {
  // An empty result has two meanings: with *error written, an option was given that needs --band;
  // with *error untouched, the monitor was not asked for. The caller should therefore pass an
  // empty string.
  if (!o.band) {
    for (CLI::Option* opt : {o.fromOption, o.toOption, o.jsonOption, o.logOption}) {
      // The count is tested, not the value, because --from 200 typed by the user looks just like
      // the default.
      if (opt->count() > 0) {
        *error = opt->get_name() + " needs --band";
        return std::nullopt;
      }
    }
    return std::nullopt;
  }
  // The parser checks each bound only by itself, so the pair is compared here, defaults included:
  // --from 2960 alone leaves 3000 - 2960 = 40 and is refused, while 2950 leaves 50 and passes.
  if (o.toHz - o.fromHz < 50) {
    char buf[120];
    std::snprintf(buf, sizeof buf, "--to %g must be at least 50 Hz above --from %g", o.toHz,
                  o.fromHz);
    *error = buf;
    return std::nullopt;
  }
  BandOptions b;
  b.fromHz = o.fromHz;
  b.toHz = o.toHz;
  // A chosen speed sets exactly one of the three flags; -1 keeps the defaults of BandOptions.
  if (speedSel >= 0) {
    b.fast = speedSel == kFast;
    b.normal = speedSel == kNormal;
    b.slow = speedSel == kSlow;
  }
  if (lsbGiven) b.lsb = true;
  return b;
}

BandReport::BandReport(const BandCliOptions& o, bool live, double startUtc)
    : o_(o), live_(live), start_utc_(startUtc) {}

bool BandReport::Open(std::string* error) {
  // Without --log, log_ stays null, and both Take and the destructor skip it.
  if (o_.log.empty()) return true;
  log_ = std::fopen(o_.log.c_str(), "a");
  if (!log_) {
    *error = "cannot open the log " + o_.log + " for appending: " + std::strerror(errno);
    return false;
  }
  return true;
}

BandReport::~BandReport() {
  if (log_) std::fclose(log_);
}

namespace {

// Whole seconds, rounded down: 3725.9 gives 3725, shown as 01:02:05. Hours are not wrapped at 24.
std::string FromStart(double t) {
  const long s = static_cast<long>(std::floor(t));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return buf;
}

// Empty when the dial is unknown; the callers then fall back to the audio frequency.
std::optional<double> Radio(const DialInfo& dial, double audioHz) {
  if (!dial.known) return std::nullopt;
  return RadioFrequencyHz(dial.dialHz, dial.sideband, audioHz);
}

}  // namespace

std::string BandReport::PlainLine(const BandNews& n, const DialInfo& dial) const {
  const std::string time = live_ ? UtcText(start_utc_ + n.t, "%H:%M:%S") : FromStart(n.t);
  char freq[48];
  if (const auto rf = Radio(dial, n.freqHz)) {
    std::snprintf(freq, sizeof freq, "%11.1f Hz", *rf);
  } else {
    std::snprintf(freq, sizeof freq, "%7.1f Hz", n.freqHz);
  }
  char snr[16];
  std::snprintf(snr, sizeof snr, "%4.0f dB", n.snrDb);
  const std::string speed = SpeedWords(n.speedSel, n.turbo);
  char speedCol[16];
  // Padded to 12 characters so that the text starts in the same column at every speed.
  std::snprintf(speedCol, sizeof speedCol, "%-12s", speed.c_str());
  return time + "  " + freq + "  " + snr + "  " + speedCol + "  " + n.text;
}

std::string BandReport::JsonLine(const BandNews& n, const DialInfo& dial) const {
  char head[96];
  std::snprintf(head, sizeof head, "{\"signal\":%d,\"t\":%.1f,", n.signal, n.t);
  std::string line = head;
  if (live_) line += "\"utc\":\"" + UtcText(start_utc_ + n.t, "%Y-%m-%dT%H:%M:%SZ") + "\",";
  char body[160];
  // "freq" is the radio frequency when the dial is known and the audio frequency otherwise; the
  // "audio" key is present only in the first case, so a reader can tell them apart.
  const auto rf = Radio(dial, n.freqHz);
  std::snprintf(body, sizeof body,
                "\"freq\":%.3f,\"snr\":%.1f,\"speed\":\"%s\",\"turbo\":%s,\"lsb\":%s,",
                rf ? *rf : n.freqHz, n.snrDb, SpeedName(n.speedSel), n.turbo ? "true" : "false",
                n.lsb ? "true" : "false");
  line += body;
  char drift[48];
  std::snprintf(drift, sizeof drift, "\"drift\":%.3g,",
                DriftHzPerMinute(Derive(n.speedSel, n.turbo), n.driftSteps));
  line += drift;
  if (rf) {
    char audio[48];
    std::snprintf(audio, sizeof audio, "\"audio\":%.3f,", n.freqHz);
    line += audio;
  }
  // The text goes through JsonString and is joined as a string, so its length is not bound by the
  // fixed buffers above.
  return line + "\"text\":" + JsonString(n.text) + "}";
}

void BandReport::Take(const BandNews& n, const DialInfo& dial) {
  if (n.kind != BandNews::kText) {
    char freq[48];
    const auto rf = Radio(dial, n.freqHz);
    std::snprintf(freq, sizeof freq, "%.1f Hz", rf ? *rf : n.freqHz);
    std::fprintf(stderr, "zerun: signal %d %s at %s (%s, %s sideband)\n", n.signal,
                 n.kind == BandNews::kFound ? "found" : "gone", freq,
                 SpeedWords(n.speedSel, n.turbo).c_str(), SidebandWord(n.lsb));
    std::fflush(stderr);
    return;
  }
  ++pieces_;
  // Built even with --json, because the log takes the plain line in either case.
  const std::string plain = PlainLine(n, dial);
  std::printf("%s\n", o_.json ? JsonLine(n, dial).c_str() : plain.c_str());
  // Flushed per piece, so that a program reading from a pipe gets it at once.
  std::fflush(stdout);
  if (log_) {
    // Live: the date of the piece; a file: the date it was read, then the
    // time in the file.
    const double when = live_ ? start_utc_ + n.t : UtcNow();
    const std::string line =
        UtcText(when, live_ ? "%Y-%m-%d " : "%Y-%m-%d %H:%M:%S  ") + plain + "\n";
    // The flush makes a write error, such as a full disk, show up at this line instead of at
    // closing.
    const bool ok = std::fputs(line.c_str(), log_) >= 0 && std::fflush(log_) == 0;
    if (!ok && log_ok_) {
      std::fprintf(stderr, "zerun: cannot write the log %s: %s\n", o_.log.c_str(),
                   std::strerror(errno));
    }
    // Once false it stays false, which also limits the message above to the first failure.
    log_ok_ = log_ok_ && ok;
  }
}

}  // namespace zerun::cli
