// zerun log as a user runs it: contacts logged and listed, the settings'
// own call and locator, other programs' logbooks, refusals and write
// failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/adif.h"
#include "io/logbook_file.h"
#include "test_support.h"

namespace zerun {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

// Runs zerun with its settings in the scratch folder's cfg/.
test::RunResult Zerun(const ScratchDir& d, const std::string& args) {
  return test::RunIn(d,
                     "XDG_CONFIG_HOME='" + (d / "cfg") + "' " + test::ZerunBinary() + " " + args);
}

AdifLog Load(const std::string& path) {
  AdifLog log;
  std::string error;
  EXPECT_TRUE(LoadAdif(path, &log, &error)) << error;
  return log;
}

// Contacts logged into the default logbook beside the settings, each
// checked field by field, then listed with a record of another program.
TEST(LogCli, ContactsAreLoggedAndListed) {
  ScratchDir d;
  std::filesystem::create_directories(d / "cfg/Zerun");
  WriteFile(d / "cfg/Zerun/Zerun.ini", "[General]\nSpot_Callsign=g4xyz\nSpot_Locator=IO91WM\n");
  struct Case {
    const char* args;
    std::vector<std::pair<const char*, const char*>> want;
  };
  const Case cases[] = {
      {"log pa3abc --dial 474200 --rst-sent=-12 --rst-rcvd=-18 --name José --grid jo22db "
       "--time-on '2026-12-16 12:00' --comment 'first Slow QSO'",
       {{"CALL", "PA3ABC"},
        {"QSO_DATE", "20261216"},
        {"TIME_ON", "120000"},
        {"FREQ", "0.475000"},
        {"BAND", "630m"},
        {"MODE", "MFSK"},
        {"APP_ZERUN_MODE", "ZERUN"},
        {"RST_SENT", "-12"},
        {"RST_RCVD", "-18"},
        {"NAME", "José"},
        {"GRIDSQUARE", "JO22DB"},
        {"COMMENT", "first Slow QSO"},
        {"STATION_CALLSIGN", "G4XYZ"},
        {"MY_GRIDSQUARE", "IO91WM"}}},
      {"log K1ABC/P --dial 3573000 --dial-sideband lsb --center 1000 --qth Boston",
       {{"CALL", "K1ABC/P"}, {"FREQ", "3.572000"}, {"BAND", "80m"}, {"QTH", "Boston"}}},
      {"log DL2B --freq 14070500", {{"FREQ", "14.070500"}, {"BAND", "20m"}, {"RST_SENT", ""}}},
      {"log DL3C", {{"CALL", "DL3C"}, {"FREQ", ""}, {"BAND", ""}}},
  };
  const std::string path = d / "cfg/Zerun/Zerun.adi";
  size_t n = 0;
  for (const Case& c : cases) {
    const test::RunResult r = Zerun(d, c.args);
    ASSERT_EQ(r.status, 0) << c.args << ": " << r.err;
    const AdifLog log = Load(path);
    ASSERT_EQ(log.records.size(), ++n) << c.args;
    for (const auto& [name, value] : c.want)
      EXPECT_EQ(log.records.back().Get(name), value) << c.args;
    // Time off is now, not before time on.
    const AdifRecord& rec = log.records.back();
    EXPECT_LE(*AdifTime(rec.Get("QSO_DATE"), rec.Get("TIME_ON")),
              *AdifTime(rec.Get("QSO_DATE_OFF"), rec.Get("TIME_OFF")))
        << c.args;
  }
  // Another program's record, appended as that program writes it.
  std::string text = ReadFile(path);
  WriteFile(path, text +
                      "<call:4>F5XX <mode:3>FT8 <qso_date:8>20261101 <time_on:4>0930 "
                      "<freq:5>7.074 <band:3>40m <app_other_id:2>17 <eor>\n"
                      "<call:4>F5YY <qso_date:8>20260231 <time_on:4>2400 <eor>\n");
  const test::RunResult r = Zerun(d, "log --list");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* want : {"2026-12-16 12:00  PA3ABC", "0.475000 630m   ZERUN  -12    -18    José",
                           "K1ABC/P", "DL2B", "DL3C", "2026-11-01 09:30  F5XX", "7.074 40m    FT8",
                           // A date that names no day is listed as it stands.
                           "2026-02-31 24:00  F5YY"})
    EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}

// Mistakes are refused before anything is written; a logbook that cannot
// be written says why; a damaged logbook is listed up to the damage and
// never added to.
TEST(LogCli, RefusalsAndFailuresSayWhy) {
  ScratchDir d;
  const std::string damaged = "<CALL:4>K1AA<EOR>\n<CALL:40>K2BB<EOR>\n";
  WriteFile(d / "damaged.adi", damaged);
  struct Case {
    const char* args;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"log NOCALL --logbook x.adi", 2, "NOCALL is not a callsign"},
      {"log --logbook x.adi", 2, "log needs the CALL"},
      {"log K1ABC --list --logbook x.adi", 2, "--list takes no CALL"},
      {"log K1ABC --freq 7074000 --dial 7074000 --logbook x.adi", 2, "--freq and --dial both"},
      {"log K1ABC --center 900 --logbook x.adi", 2, "--center needs --dial"},
      {"log K1ABC --grid XX99 --logbook x.adi", 2, "--grid XX99 is not a Maidenhead locator"},
      {"log K1ABC --time-on tomorrow --logbook x.adi", 2, "--time-on tomorrow is not a UTC time"},
      {"log K1ABC --time-on '2099-01-01 00:00' --logbook x.adi", 2, "is in the future"},
      // A date or time that names no moment is never moved to another day.
      {"log K1ABC --time-on '2026-02-31 10:00' --logbook x.adi", 2,
       "--time-on 2026-02-31 10:00 names no real time: February 2026 has no day 31 (it has 28)"},
      {"log K1ABC --time-on '2026-00-10 10:00' --logbook x.adi", 2,
       "names no real time: there is no month 00"},
      {"log K1ABC --time-on '2026-11-31 10:00' --logbook x.adi", 2,
       "names no real time: November 2026 has no day 31 (it has 30)"},
      {"log K1ABC --time-on 24:00 --logbook x.adi", 2,
       "--time-on 24:00 names no real time: there is no hour 24 (00 to 23)"},
      {"log K1ABC --name \"$(printf 'a\\tb')\" --logbook x.adi", 1,
       "NAME \"a\tb\" holds characters"},
      {"log K1ABC --logbook no/such/x.adi", 1,
       "cannot write no/such/x.adi: No such file or directory"},
      {"log K1ABC --logbook /dev/full", 1, "cannot write /dev/full: No space left on device"},
      {"log K1ABC --logbook damaged.adi", 1,
       "damaged.adi is damaged (record 2: the field CALL says 40"},
  };
  for (const Case& c : cases) {
    const test::RunResult r = Zerun(d, c.args);
    EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(r.out, "") << c.args;
    EXPECT_FALSE(std::filesystem::exists(d / "x.adi")) << c.args;
  }
  EXPECT_EQ(ReadFile(d / "damaged.adi"), damaged);
  const test::RunResult r = Zerun(d, "log --list --logbook damaged.adi");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("K1AA"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("damaged.adi is damaged at record 2"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zerun
