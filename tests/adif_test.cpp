// The logbook: records written and read back, other programs' files,
// damaged files, refusals, and the append-only writer (io/logbook_file.h).
#include "core/adif.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "io/logbook_file.h"
#include "test_support.h"

namespace zerun {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;
using namespace std::string_literals;

// Puts the logbook code to work on scratch files and on texts in memory, mostly through tables of
// cases. Sample gives a contact that tests vary; ContactRecord makes a record of it, AppendAdif
// adds that to a file, and LoadAdif or ReadAdif returns the records with a damage text, empty when
// everything was read. The tests of failed or killed writes compare the file's bytes before and
// after. The last tests check call lookup, bands, frequencies and times without a file. This fixed
// moment serves as contact time and as the time given to AppendAdif, so no result depends on the
// clock.
constexpr double kNoon = 1797422400;  // 2026-12-16 12:00:00 UTC

Contact Sample() {
  Contact c;
  // Call and grid are in lower case here and are expected back as PA3ABC and IO91WM, so the round
  // trip also covers the change to capitals.
  c.call = "pa3abc";
  c.timeOn = kNoon;
  // 754 seconds are 12 minutes 34 seconds, hence the TIME_OFF of 121234.
  c.timeOff = kNoon + 754;
  // The sum is 475000 Hz, written in MHz as 0.475000, which lies in the 630m band.
  c.freqHz = 474200 + 800;
  c.speed = "Fast Turbo USB";
  c.rstSent = "-12";
  c.rstRcvd = "-18";
  c.stationCall = "G4XYZ";
  c.myGrid = "io91wm";
  return c;
}

// Contacts written to a fresh logbook, then read back: every field as
// written, lengths counted in bytes, the header once.
TEST(Adif, ContactsWrittenAreReadBack) {
  struct Case {
    const char* what;
    Contact contact;
    // An empty value stands for a field the contact does not have, as NAME in the plain case: Get
    // is expected to return an empty string for it.
    std::vector<std::pair<const char*, const char*>> want;  // fields read back
    const char* specifier;                                  // as it appears in the file
  };
  Contact plain = Sample();
  Contact utf8 = Sample();
  utf8.name = "José";
  utf8.qth = "Zürich";
  // Eight characters but ten bytes, since the dash takes three in UTF-8; the file must therefore
  // say COMMENT:10.
  utf8.comment = "73 ─ tnx";
  Contact noDial = Sample();
  noDial.freqHz.reset();
  noDial.grid = "jo22db";
  Contact twoM = Sample();
  twoM.freqHz = 144174000 + 1500;
  const Case cases[] = {
      {"plain",
       plain,
       {{"CALL", "PA3ABC"},
        {"QSO_DATE", "20261216"},
        {"TIME_ON", "120000"},
        {"QSO_DATE_OFF", "20261216"},
        {"TIME_OFF", "121234"},
        {"FREQ", "0.475000"},
        {"BAND", "630m"},
        {"MODE", "MFSK"},
        {"APP_ZERUN_MODE", "ZERUN"},
        {"APP_ZERUN_SPEED", "Fast Turbo USB"},
        {"RST_SENT", "-12"},
        {"RST_RCVD", "-18"},
        {"STATION_CALLSIGN", "G4XYZ"},
        {"MY_GRIDSQUARE", "IO91WM"},
        {"NAME", ""}},
       "<FREQ:8>0.475000"},
      {"multi-byte text counted in bytes",
       utf8,
       {{"NAME", "José"}, {"QTH", "Zürich"}, {"COMMENT", "73 ─ tnx"}},
       "<COMMENT:10>73 ─ tnx"},
      {"no dial: no frequency, no band",
       noDial,
       {{"FREQ", ""}, {"BAND", ""}, {"GRIDSQUARE", "JO22DB"}},
       "<GRIDSQUARE:6>JO22DB"},
      {"2 m", twoM, {{"FREQ", "144.175500"}, {"BAND", "2m"}}, "<BAND:2>2m"},
  };
  for (const Case& c : cases) {
    ScratchDir d;
    const std::string path = d / "Zerun.adi";
    std::string error;
    // The first append creates the file with its header, the second meets a file that exists. The
    // checks below look at the second record.
    for (int i = 0; i < 2; ++i)
      ASSERT_TRUE(AppendAdif(path, ContactRecord(c.contact), "1.2", kNoon, &error))
          << c.what << ": " << error;
    AdifLog log;
    ASSERT_TRUE(LoadAdif(path, &log, &error)) << error;
    EXPECT_EQ(log.damage, "") << c.what;
    ASSERT_EQ(log.records.size(), 2u) << c.what;
    for (const auto& [name, value] : c.want) EXPECT_EQ(log.records[1].Get(name), value) << c.what;
    const std::string text = ReadFile(path);
    // The raw text is searched as well, because a writer and a reader that counted lengths wrongly
    // in the same way would still agree with each other.
    EXPECT_NE(text.find(c.specifier), std::string::npos) << c.what << "\n" << text;
    // The same position found from both ends shows that the second append added no second header.
    EXPECT_EQ(text.find("<EOH>"), text.rfind("<EOH>")) << c.what;
    EXPECT_NE(text.find("<ADIF_VER:5>3.1.0"), std::string::npos);
  }
}

// Other programs' records: no header, names in lower case, any order, data
// types, layout between fields, fields we do not know kept.
TEST(Adif, OtherProgramsRecordsAreRead) {
  struct Case {
    const char* what;
    const char* text;
    size_t records;
    std::vector<std::pair<const char*, const char*>> want;  // of the last record
  };
  // Lengths decide where data ends: COMMENT:5 takes all five bytes of a<b>c, so the '<' inside
  // opens no tag, and NAME:7 fits the six letters of Jürgen because ü takes two bytes.
  const Case cases[] = {
      {"no header, lower case, another order",
       "<call:5>K1ABC<freq:6>7.0740<mode:3>FT8<qso_date:8>20260101<time_on:4>0102<eor>\n",
       1,
       {{"CALL", "K1ABC"}, {"FREQ", "7.0740"}, {"TIME_ON", "0102"}}},
      {"header with tags, types, unknown fields",
       "Log of some program\n<programid:4>ABCD <EOH>\n"
       "<CALL:4:S>DL1A <BAND:3:E>40m <APP_ABCD_QSL:1:B>Y\r\n<MY_RIG:7>IC-7300 <EOR>\r\n"
       "<CALL:4>DL2B<NAME:7>Jürgen<EOR>",
       2,
       {{"CALL", "DL2B"}, {"NAME", "Jürgen"}}},
      {"a field whose data holds a '<'",
       "<CALL:4>F1AA<COMMENT:5>a<b>c<EOR>",
       1,
       {{"COMMENT", "a<b>c"}}},
      {"empty file", "", 0, {}},
  };
  for (const Case& c : cases) {
    const AdifLog log = ReadAdif(c.text);
    EXPECT_EQ(log.damage, "") << c.what;
    ASSERT_EQ(log.records.size(), c.records) << c.what;
    // The empty file has no wanted fields, so back() is not called on an empty list.
    for (const auto& [name, value] : c.want)
      EXPECT_EQ(log.records.back().Get(name), value) << c.what;
  }
  // The table looks only at the last record; the typed and unknown fields stand in the first one
  // of this text.
  const AdifLog log = ReadAdif(cases[1].text);
  EXPECT_EQ(log.records[0].Get("APP_ABCD_QSL"), "Y");
  EXPECT_EQ(log.records[0].Get("MY_RIG"), "IC-7300");
}

// A damaged file is read up to the damaged record, which is named.
TEST(Adif, DamagedFilesAreReadUpToTheDamage) {
  // Two whole records come before each tail, so the damage is always in record 3.
  const std::string good = "<EOH>\n<CALL:4>K1AA<EOR>\n<CALL:4>K2BB<EOR>\n";
  struct Case {
    const char* what;
    // A std::string, since one tail holds a zero byte that would end a C string; the s suffix
    // keeps its full length. That literal is also split after \x7f, because the C that follows is
    // a hex digit and would be taken into the escape.
    std::string tail;
    const char* damage;  // a part of the message
  };
  const Case cases[] = {
      {"cut in a field's data", "<CALL:6>K3",
       "record 3: the field CALL says 6 bytes, and the file ends 2"},
      {"cut in a tag", "<CALL:6", "record 3: the file ends inside the tag of CALL"},
      {"cut between fields", "<CALL:4>K3CC<NAME:3>Bob",
       "record 3: the file ends before the record's end"},
      {"length past the end", "<CALL:4>K3CC<COMMENT:500>hello<EOR>\n",
       "record 3: the field COMMENT says 500"},
      {"huge length", "<CALL:99999999999999999999>K3CC<EOR>",
       "record 3: the field CALL says an absurd"},
      {"binary bytes between fields", "<CALL:4>K3CC\x01\x02\x03<EOR>"s, "record 3: binary bytes"},
      {"binary bytes in a field",
       "<CALL:4>K\0\x7f"
       "C<EOR>"s,
       "record 3: binary bytes in the field CALL"},
  };
  for (const Case& c : cases) {
    const AdifLog log = ReadAdif(good + c.tail);
    // The damaged record must not be among those returned, not even with the fields read before
    // the damage.
    ASSERT_EQ(log.records.size(), 2u) << c.what << ": " << log.damage;
    EXPECT_EQ(log.records[1].Get("CALL"), "K2BB") << c.what;
    EXPECT_NE(log.damage.find(c.damage), std::string::npos) << c.what << ": " << log.damage;
  }
}

// Values a logbook cannot hold are refused, naming the field, and nothing is
// written; a damaged logbook is never added to.
TEST(Adif, RefusalsWriteNothing) {
  struct Case {
    const char* what;
    const char* field;
    std::string value;
    const char* error;
  };
  // The byte \xe9 is é in Latin-1; in UTF-8 it opens a sequence of three bytes, which the end of
  // the text cuts short.
  const Case cases[] = {
      {"non-ASCII in an ASCII field", "CALL", "PA3ÄBC", "CALL \"PA3ÄBC\" holds characters"},
      {"a line break in a text field", "COMMENT", "one\ntwo", "COMMENT \"one\ntwo\" holds"},
      {"bytes that are not UTF-8", "NAME", "Jos\xe9", "NAME \"Jos\xe9\" holds"},
  };
  ScratchDir d;
  const std::string path = d / "Zerun.adi";
  std::string error;
  for (const Case& c : cases) {
    AdifRecord r = ContactRecord(Sample());
    // One bad value goes into an otherwise good record, so the refusal can come only from that
    // field.
    r.Set(c.field, c.value);
    EXPECT_FALSE(AppendAdif(path, r, "1.2", kNoon, &error)) << c.what;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    // The value must be refused before the file is created. All cases share this path, so a file
    // left by one would fail the next ones too.
    EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
  }
  // The last CALL says 9 bytes and has 2. A record added here would lose its first 7 bytes to that
  // field, which is why the append must refuse.
  const std::string damaged = "<EOH><CALL:4>K1AA<EOR><CALL:9>K2";
  WriteFile(path, damaged);
  EXPECT_FALSE(AppendAdif(path, ContactRecord(Sample()), "1.2", kNoon, &error));
  EXPECT_NE(error.find("record 2"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(path), damaged);

  // A missing folder is reported, not created.
  EXPECT_FALSE(AppendAdif(d / "no/such/folder.adi", ContactRecord(Sample()), "1.2", kNoon, &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  // On Linux this device can be opened, but writes to it fail as on a full disk, so the error
  // comes from the write and not from the opening.
  EXPECT_FALSE(AppendAdif("/dev/full", ContactRecord(Sample()), "1.2", kNoon, &error));
  EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
}

// A write that fails part way (the disk full within a record) is cut back:
// the file keeps its former bytes, and the next record is read back whole.
TEST(Adif, AWriteThatFailsPartWayIsCutBack) {
  ScratchDir d;
  const std::string path = d / "Zerun.adi";
  std::string error;
  ASSERT_TRUE(AppendAdif(path, ContactRecord(Sample()), "1.2", kNoon, &error)) << error;
  const std::string before = ReadFile(path);
  {
    // Leaves room for ten bytes of the new record, so the write begins and then fails. The limit
    // ends with this block, before the next append.
    test::FileSizeLimit limit(before.size() + 10);
    EXPECT_FALSE(AppendAdif(path, ContactRecord(Sample()), "1.2", kNoon, &error));
  }
  EXPECT_EQ(error, "cannot write " + path + ": File too large");
  EXPECT_EQ(ReadFile(path), before);
  // Without the cut back, the ten bytes would stand as a damaged record 2, and this append would
  // be refused.
  ASSERT_TRUE(AppendAdif(path, ContactRecord(Sample()), "1.2", kNoon, &error)) << error;
  AdifLog log;
  ASSERT_TRUE(LoadAdif(path, &log, &error)) << error;
  EXPECT_EQ(log.damage, "");
  EXPECT_EQ(log.records.size(), 2u);
}

// A writer killed while it appends leaves every record it finished whole,
// and the bytes of the file before it unchanged.
TEST(Adif, AKilledWriterLosesNoEarlierRecord) {
  ScratchDir d;
  const std::string path = d / "Zerun.adi";
  std::string error;
  ASSERT_TRUE(AppendAdif(path, ContactRecord(Sample()), "1.2", kNoon, &error)) << error;
  const std::string before = ReadFile(path);
  // Through this pipe the child tells the parent that enough records are written.
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child never leaves this branch: it appends until it is killed, or ends by _exit, which
  // keeps it from running the rest of the tests.
  if (child == 0) {
    Contact c = Sample();
    for (int i = 0;; ++i) {
      c.comment = "contact " + std::to_string(i);
      std::string e;
      if (!AppendAdif(path, ContactRecord(c), "1.2", kNoon, &e)) _exit(1);
      // Sent after contacts 0 to 20. The loop then goes on, so the kill may fall at any point of a
      // later append.
      if (i == 20 && write(done[1], "x", 1) != 1) _exit(1);
    }
  }
  char x;
  ASSERT_EQ(read(done[0], &x, 1), 1);
  // SIGKILL cannot be caught, so the writer gets no chance to tidy up.
  kill(child, SIGKILL);
  // Once the child is reaped nothing more is written, and the file can be read as it was left.
  waitpid(child, nullptr, 0);
  close(done[0]);
  close(done[1]);
  const std::string after = ReadFile(path);
  EXPECT_EQ(after.substr(0, before.size()), before);
  // At most the record being written when the writer died is lost.
  const AdifLog log = ReadAdif(after);
  if (!log.damage.empty()) {
    // rfind from position 0 matches only at the start of the text. The damage must lie in the
    // record right after the last whole one, so with 25 records read it must begin with "record
    // 26:".
    EXPECT_EQ(log.damage.rfind("record " + std::to_string(log.records.size() + 1) + ":", 0), 0u)
        << log.damage;
  }
  // The contact written before the fork and contacts 0 to 20 make 22.
  ASSERT_GE(log.records.size(), 22u);
  // Record 0 is the contact from before the fork, so record i carries the child's number i - 1.
  for (size_t i = 1; i < log.records.size(); ++i)
    EXPECT_EQ(log.records[i].Get("COMMENT"), "contact " + std::to_string(i - 1));
}

TEST(Adif, WorkedBeforeFindsTheLastContactWithTheStation) {
  const AdifLog log = ReadAdif(
      "<call:6>PA3ABC<qso_date:8>20260101<eor><CALL:4>K1AA<EOR>"
      "<CALL:8>PA3ABC/P<QSO_DATE:8>20260301<EOR><CALL:5>G4XYZ<EOR>");
  struct Case {
    const char* call;
    const char* date;  // nullptr: never worked
  };
  // PA3ABC also matches PA3ABC/P, the later of its two records, and a prefix in lower case changes
  // nothing. K1AA is found but has no date, so it gives an empty string and not nullptr. G4XY must
  // not match G4XYZ: a part of a call is not enough.
  const Case cases[] = {{"PA3ABC", "20260301"},
                        {"pa/pa3abc", "20260301"},
                        {"K1AA", ""},
                        {"K1AB", nullptr},
                        {"G4XY", nullptr}};
  for (const Case& c : cases) {
    const AdifRecord* r = LastContactWith(log, c.call);
    // Ends the test on a mismatch, so c.date is not null where it is compared below.
    ASSERT_EQ(r != nullptr, c.date != nullptr) << c.call;
    if (r) {
      EXPECT_EQ(r->Get("QSO_DATE"), c.date) << c.call;
    }
  }
}

TEST(Adif, BandsFrequenciesAndTimes) {
  struct Case {
    double hz;
    const char* band;
    const char* freq;
  };
  // 1 MHz lies in no band: the band name is empty, yet the frequency is still written, in MHz with
  // six decimals.
  const Case cases[] = {
      {137500, "2190m", "0.137500"}, {475000, "630m", "0.475000"},
      {3573800, "80m", "3.573800"},  {14070500, "20m", "14.070500"},
      {50313000, "6m", "50.313000"}, {432174000, "70cm", "432.174000"},
      {1000000, "", "1.000000"},     {10489750000.0, "3cm", "10489.750000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdifBand(c.hz), c.band) << c.hz;
    EXPECT_EQ(AdifFreq(c.hz), c.freq) << c.hz;
  }
}

// A date and time is a moment only when each part lies in its own range:
// none is carried into another day, month or year. What is wrong is named;
// a text of another form names nothing.
TEST(Adif, TimesAreMomentsOrRefused) {
  struct Case {
    const char* date;
    const char* time;
    // Empty when the date and time must be refused.
    std::optional<double> at;
    const char* mistake;
  };
  // A time of four digits counts as second 0, so 1201 is kNoon + 60. The last second of the year
  // is 15 days after kNoon plus 43199 seconds, which are 11:59:59. The year 1900 is divisible by
  // 100 but not by 400, so it has no 29 February, while 2000 has one.
  const Case cases[] = {
      {"20261216", "120000", kNoon, ""},
      {"20261216", "1201", kNoon + 60, ""},
      {"20261231", "235959", kNoon + 15 * 86400 + 43199, ""},
      {"20240229", "0000", 1709164800, ""},  // a leap year
      {"20000229", "0000", 951782400, ""},   // divisible by 400
      {"20260231", "1000", std::nullopt, "February 2026 has no day 31 (it has 28)"},
      {"20260229", "1000", std::nullopt, "February 2026 has no day 29 (it has 28)"},
      {"19000229", "1000", std::nullopt, "February 1900 has no day 29 (it has 28)"},
      {"20261131", "1000", std::nullopt, "November 2026 has no day 31 (it has 30)"},
      {"20261200", "1000", std::nullopt, "December 2026 has no day 00 (it has 31)"},
      {"20260010", "1000", std::nullopt, "there is no month 00"},
      {"20261310", "1000", std::nullopt, "there is no month 13"},
      {"20261216", "2400", std::nullopt, "there is no hour 24 (00 to 23)"},
      {"20261216", "2360", std::nullopt, "there is no minute 60 (00 to 59)"},
      {"20261216", "235960", std::nullopt, "there is no second 60 (00 to 59)"},
      {"2026121", "1201", std::nullopt, ""},
      {"20261216", "12", std::nullopt, ""},
      {"2026-12-", "1200", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so the comparison fails unless AdifTime itself empties the text when it
    // has no mistake to name.
    std::string mistake = "unchanged";
    EXPECT_EQ(AdifTime(c.date, c.time, &mistake), c.at) << c.date << " " << c.time;
    EXPECT_EQ(mistake, c.mistake) << c.date << " " << c.time;
  }
  // Another program's record that holds such a date is read as it stands.
  const AdifLog log = ReadAdif("<CALL:4>F5YY<QSO_DATE:8>20260231<TIME_ON:4>2400<EOR>");
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].Get("QSO_DATE"), "20260231");
  EXPECT_EQ(log.records[0].Get("TIME_ON"), "2400");
}

}  // namespace
}  // namespace zerun
