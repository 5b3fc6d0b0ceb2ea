// zerun log CALL [options]: appends one contact to the logbook; zerun log
// --list prints the logbook as a table. The logbook is Zerun.adi beside the
// settings unless the settings or --logbook name another file; the
// operator's own call and locator come from the spotting settings.
#include <CLI/App.hpp>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <memory>

#include "app/cli_args.h"
#include "app/commands.h"
#include "app/rig_options.h"
#include "core/adif.h"
#include "core/callsign.h"
#include "core/utc_text.h"
#include "io/logbook_file.h"
#include "ui/settings_store.h"
#include "zerun_version.h"

namespace zerun::cli {
namespace {

// Turns the parsed options into one of two jobs on an ADIF file: reading it whole and printing a
// table, or building a Contact and appending it as a record. AddLogCommand binds the command-line
// options to a shared LogOptions, which the run callback keeps alive until RunLog reads it. RunLog
// has Mistake check the options before it touches the logbook, and the append relies on that
// check. The exit status is 2 for options that do not go together, 1 for a file that fails or is
// damaged, and 0 otherwise.
struct LogOptions {
  std::string call, rstSent, rstRcvd, name, qth, grid, comment, timeOn, logbook;
  bool list = false;
  double freqHz = 0, centerHz = 800;
  DialOptions dial;
  CLI::Option *freq = nullptr, *center = nullptr, *callOption = nullptr;
};

// Returns the text of the first mistake found, or an empty string when the options can be used.
// The order matters: --list is settled before a CALL is asked for, since it works without one.
std::string Mistake(const LogOptions& o, double now) {
  if (std::string m = CheckDialOptions(o.dial, nullptr); !m.empty()) return m;
  if (o.list) {
    if (!o.call.empty()) return "--list takes no CALL: it prints the whole log";
    return "";
  }
  if (o.call.empty()) return "log needs the CALL of the station worked (or --list)";
  // Checked in upper case because RunLog logs it that way: pa3abc passes and is stored as PA3ABC.
  if (!IsCallsign(AsciiUpper(o.call)))
    return o.call + " is not a callsign (such as PA3ABC or PA/G4XYZ/P)";
  // count() tells whether an option was given; the values cannot, since centerHz holds 800 even
  // when --center is absent.
  if (o.freq->count() > 0 && o.dial.dial->count() > 0)
    return "--freq and --dial both say the frequency: --freq gives the radio frequency, --dial "
           "the receiver's dial; give one of them";
  if (o.center->count() > 0 && o.dial.dial->count() == 0) return "--center needs --dial";
  if (!o.grid.empty() && !IsLocator(o.grid))
    return "--grid " + o.grid + " is not a Maidenhead locator (such as JO22 or JO22DB)";
  if (!o.timeOn.empty()) {
    std::string why;
    // An empty result has two forms: with a reason in why, the text names a time that does not
    // exist; without one, it could not be read as a time.
    const std::optional<double> t = ReadUtcTime(o.timeOn, now, &why);
    if (!t && !why.empty()) return "--time-on " + o.timeOn + " names no real time: " + why;
    if (!t)
      return "--time-on " + o.timeOn +
             " is not a UTC time such as \"2026-12-16 18:40\" or \"18:40\"";
    if (*t > now) return "--time-on " + o.timeOn + " is in the future";
  }
  return "";
}

int RunList(const std::string& path) {
  AdifLog log;
  std::string error;
  if (!LoadAdif(path, &log, &error)) {
    std::fprintf(stderr, "zerun: %s\n", error.c_str());
    return 1;
  }
  // A log with damage but no readable record goes on to the damage message instead of passing for
  // an empty one.
  if (log.records.empty() && log.damage.empty()) {
    std::printf("no contacts in %s\n", path.c_str());
    return 0;
  }
  // The column widths must match those of the row format in the loop below.
  std::printf("%-10s %-6s %-12s %12s %-6s %-6s %-6s %-6s %s\n", "date", "time", "call", "MHz",
              "band", "mode", "sent", "rcvd", "name");
  for (const AdifRecord& r : log.records) {
    const LogRow row = LogRowOf(r);
    std::printf("%-10s %-6s %-12s %12s %-6s %-6s %-6s %-6s %s\n", row.date.c_str(),
                row.time.c_str(), row.call.c_str(), row.freq.c_str(), row.band.c_str(),
                row.mode.c_str(), row.rstSent.c_str(), row.rstRcvd.c_str(), row.name.c_str());
  }
  // The rows already printed stay on standard output; the status of 1 tells a script that the
  // table is incomplete.
  if (!log.damage.empty()) {
    std::fprintf(stderr, "zerun: %s is damaged at %s; the contacts before it are listed\n",
                 path.c_str(), log.damage.c_str());
    return 1;
  }
  return 0;
}

int RunLog(const LogOptions& o) {
  // The clock is read once, so the check of --time-on, the contact's times and the append all
  // share the same moment.
  const double now = UtcNow();
  if (const std::string m = Mistake(o, now); !m.empty()) {
    std::fprintf(stderr, "zerun: %s\nrun \"zerun log --help\" for its options\n", m.c_str());
    return 2;
  }
  const SettingsStore store;
  const std::string path = o.logbook.empty() ? store.LogbookPath().toStdString() : o.logbook;
  // Listing returns before the folder is made, so --list does not create one.
  if (o.list) return RunList(path);
  // The settings folder may not exist yet; a folder named by --logbook must.
  if (o.logbook.empty()) QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());

  Contact c;
  c.call = AsciiUpper(o.call);
  c.timeOff = now;
  // The dereference relies on Mistake having read the same text with the same now and refused it
  // if no time came out.
  c.timeOn = o.timeOn.empty() ? now : *ReadUtcTime(o.timeOn, now);
  // With neither --freq nor --dial no frequency is set here. A dial of 473400 Hz on the upper
  // sideband with the default centre of 800 Hz gives 474200 Hz.
  if (o.freq->count() > 0) {
    c.freqHz = o.freqHz;
  } else if (const std::optional<FixedDial> d = o.dial.Dial()) {
    c.freqHz = RadioFrequencyHz(d->hz, d->sideband, o.centerHz);
  }
  c.rstSent = o.rstSent;
  c.rstRcvd = o.rstRcvd;
  c.name = o.name;
  c.qth = o.qth;
  c.grid = o.grid;
  c.comment = o.comment;
  // The call and locator are taken whether or not spotting is switched on.
  const SpotSettings spot = store.LoadSpotting();
  c.stationCall = spot.callsign;
  c.myGrid = spot.locator;
  std::string error;
  if (!AppendAdif(path, ContactRecord(c), kVersion, now, &error)) {
    std::fprintf(stderr, "zerun: the contact was not logged: %s\n", error.c_str());
    return 1;
  }
  // The temporary strings behind these c_str() calls last until printf returns, so they must stay
  // inside this one statement.
  std::printf("logged %s at %s UTC%s in %s\n", c.call.c_str(),
              UtcText(c.timeOn, "%Y-%m-%d %H:%M").c_str(),
              c.freqHz ? (" on " + AdifFreq(*c.freqHz) + " MHz").c_str() : "", path.c_str());
  return 0;
}

}  // namespace

Command AddLogCommand(CLI::App& zerun) {
  auto o = std::make_shared<LogOptions>();
  Command c;
  c.app = zerun.add_subcommand("log", "log a contact in the logbook, or list the logbook");
  CLI::App& cmd = *c.app;
  o->callOption = cmd.add_option("call", o->call, "the call of the station worked");
  cmd.add_flag("--list", o->list, "print the logbook as a table instead");
  o->freq =
      AddNumber(cmd, "--freq", 1, 1e12, &o->freqHz, "HZ", "the radio frequency of the contact");
  AddDialOptions(cmd, &o->dial);
  o->center = AddNumber(cmd, "--center", 1, 5500, &o->centerHz, "HZ",
                        "with --dial: the audio centre the station was read at (default 800)");
  cmd.add_option("--rst-sent", o->rstSent, "the report sent (free text, such as -12)")
      ->type_name("R");
  cmd.add_option("--rst-rcvd", o->rstRcvd, "the report received (free text)")->type_name("R");
  cmd.add_option("--name", o->name, "the other operator's name")->type_name("N");
  cmd.add_option("--qth", o->qth, "the other station's location")->type_name("Q");
  cmd.add_option("--grid", o->grid, "the other station's Maidenhead locator")->type_name("G");
  cmd.add_option("--comment", o->comment, "a comment")->type_name("C");
  cmd.add_option("--time-on", o->timeOn,
                 "when the contact began, UTC: \"YYYY-MM-DD HH:MM\" or \"HH:MM\"\n"
                 "(default: now; the time off is always now)")
      ->type_name("UTC");
  cmd.add_option("--logbook", o->logbook,
                 "the logbook file (default: Zerun.adi beside the settings)")
      ->type_name("FILE");
  c.usage = "log CALL [options]";
  c.about =
      "Appends one contact with CALL to the logbook (ADIF), time off now, mode MFSK, and\n"
      "the operator's own call and locator from the spotting settings. With --list,\n"
      "prints the logbook instead, records of other programs included.\n";
  c.wrongArguments = "log takes one CALL";
  // CALL may be absent because of --list; Mistake reports it when it is missing otherwise.
  c.optionalPositional = true;
  c.run = [o](int&, char**) { return RunLog(*o); };
  return c;
}

}  // namespace zerun::cli
