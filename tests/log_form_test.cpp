// Logging a contact in the window, on Qt's offscreen platform: the dialog
// prefilled from a Band Activity row, the recent contacts and "worked
// before" read back from the logbook, a save, and a save that fails.
#include "ui/log_form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/logbook_file.h"
#include "test_support.h"
#include "ui/main_form.h"
#include "ui/settings_store.h"
#include "widget_support.h"

namespace zerun {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

constexpr double kNoon = 1797422400;  // 2026-12-16 12:00:00 UTC

// The text names two calls, G4XYZ and PA3ABC; the first test passes G4XYZ as the own call and
// expects PA3ABC as the contact. The radio frequency is 474200 + 1500 = 475700 Hz, which the form
// shows as 0.475700 in the 630m band.
BandRow HeardRow() {
  BandRow row;
  row.id = 3;
  row.freqHz = 1500;
  row.radioHz = 474200 + 1500;
  row.snrDb = -18.4;
  row.speedSel = kFast;
  row.turbo = true;
  // Seconds on the same running clock as the 160 the tests pass to ContactOfRow with kNoon. The
  // row was found 160 - 100 = 60 s before noon, so the time on becomes 11:59:00.
  row.foundAt = 100;
  row.heardAt = 150;
  row.text = "CQ CQ DE PA3ABC PA3ABC K\nG4XYZ DE PA3ABC";
  return row;
}

// Twelve older contacts, one of them with the station heard, and one of
// another program on a date that names no day.
std::string OlderLog() {
  // The records follow in file order, K0AA first and F5YY last, thirteen in all. The recent list
  // and the record counts below depend on that order and number.
  std::string text = "<EOH>\n";
  char line[96];
  for (int i = 0; i < 12; ++i) {
    // The fifth record, dated 2026-03-05, carries a suffix, so "worked before" must match PA3ABC
    // with PA3ABC/P.
    const char* call = i == 4 ? "PA3ABC/P" : nullptr;
    char other[8];
    std::snprintf(other, sizeof other, "K%dAA", i);
    if (!call) call = other;
    // An ADIF field states the length of its value, so the call's length is computed: PA3ABC/P
    // gives <CALL:8>, K10AA gives <CALL:5>. A wrong length would make the record read as damaged
    // or cut short.
    std::snprintf(line, sizeof line, "<CALL:%zu>%s<QSO_DATE:8>202603%02d<TIME_ON:4>1200<EOR>\n",
                  std::strlen(call), call, i + 1);
    text += line;
  }
  return text + "<CALL:4>F5YY<QSO_DATE:8>20260231<TIME_ON:4>2400<EOR>\n";
}

// Takes one contact from prefill through edits to the file. The values read back mix untouched
// prefills, such as the times and RST received, with edited ones, such as the call and frequency,
// so both paths to the record are covered.
TEST(LogForm, PrefilledFromTheSignalHeardAndSaved) {
  ScratchDir d;
  const std::string path = d / "Zerun.adi";
  WriteFile(path, OlderLog());
  Contact c = ContactOfRow(HeardRow(), kNoon, 160, "G4XYZ");
  c.stationCall = "G4XYZ";
  c.myGrid = "IO91WM";
  // The form's clock stands five seconds after the prefill. The time off saved as 120000 therefore
  // has to come from the field and not from the clock at the moment of saving.
  TLogForm form(nullptr, c, path, "1.2", [] { return kNoon + 5; });
  form.show();
  EXPECT_EQ(form.Call->text(), "PA3ABC");
  EXPECT_EQ(form.TimeOn->text(), "2026-12-16 11:59:00");
  EXPECT_EQ(form.TimeOff->text(), "2026-12-16 12:00:00");
  EXPECT_EQ(form.Freq->text(), "0.475700");
  EXPECT_EQ(form.Band->text(), "630m");
  EXPECT_EQ(form.RstRcvd->text(), "-18");
  EXPECT_EQ(form.Mode->text(), "MFSK (ZERUN Fast Turbo)");
  // The date is that of record i = 4, day i + 1 = 5, the only one with this station.
  EXPECT_EQ(form.Worked->text(), "worked before, last 2026-03-05");
  // Ten of the thirteen records are shown, the latest in the file, oldest at the top. Item 0 is
  // thus record 3 (K3AA), item 8 is record 11 of March 12, and item 9 is F5YY.
  ASSERT_EQ(form.Recent->topLevelItemCount(), 10);
  EXPECT_EQ(form.Recent->topLevelItem(0)->text(2), "K3AA");
  EXPECT_EQ(form.Recent->topLevelItem(8)->text(0), "2026-03-12");
  // Listed as it stands, not moved to another day.
  EXPECT_EQ(form.Recent->topLevelItem(9)->text(0), "2026-02-31");
  EXPECT_EQ(form.Recent->topLevelItem(9)->text(1), "24:00");
  test::SaveShot(test::Grab(&form), "log_form");
  form.RstSent->setText("-12");
  form.Name->setText("José");
  // Setting the text alone must update the band, with no save or change of focus. The shorter
  // 14.0705 is written to the logbook with six decimals, as 14.070500.
  form.Freq->setText("14.0705");
  EXPECT_EQ(form.Band->text(), "20m");
  form.Call->setText("DL1ZZ");
  // The note follows the call as it is edited: DL1ZZ is not in the older log, so the earlier match
  // must disappear.
  EXPECT_EQ(form.Worked->text(), "");

  form.SaveButt->click();
  EXPECT_EQ(form.result(), QDialog::Accepted) << form.Note->text().toStdString();
  AdifLog log;
  std::string error;
  ASSERT_TRUE(LoadAdif(path, &log, &error));
  EXPECT_EQ(log.damage, "");
  // Thirteen older records plus the new one.
  ASSERT_EQ(log.records.size(), 14u);
  const AdifRecord& r = log.records.back();
  for (const auto& [name, value] :
       std::vector<std::pair<const char*, const char*>>{{"CALL", "DL1ZZ"},
                                                        {"TIME_ON", "115900"},
                                                        {"TIME_OFF", "120000"},
                                                        {"FREQ", "14.070500"},
                                                        {"BAND", "20m"},
                                                        {"MODE", "MFSK"},
                                                        {"APP_ZERUN_SPEED", "Fast Turbo"},
                                                        {"RST_SENT", "-12"},
                                                        {"RST_RCVD", "-18"},
                                                        {"NAME", "José"},
                                                        {"STATION_CALLSIGN", "G4XYZ"},
                                                        {"MY_GRIDSQUARE", "IO91WM"}})
    EXPECT_EQ(r.Get(name), value) << name;
  // Saving must append: the older bytes stay exactly as they were, including the F5YY date that
  // names no day.
  EXPECT_EQ(ReadFile(path).substr(0, OlderLog().size()), OlderLog());
}

// A contact that cannot be saved stays in the dialog with the reason; a
// time that names no moment is refused, never moved to another day.
TEST(LogForm, AFailedSaveKeepsTheContact) {
  ScratchDir d;
  Contact c = ContactOfRow(HeardRow(), kNoon, 160, "");
  struct Case {
    // Held as a string because d / "..." yields a temporary; a pointer into it would dangle once
    // the table is built.
    std::string logbook;
    const char* call;
    const char* timeOn;  // empty: as prefilled
    const char* timeOff;
    // Looked for as a part of the form's note, so a case may give only the telling words.
    const char* note;
  };
  // The first two cases fail at the file: one path has no folder, while /dev/full accepts the open
  // and refuses the data. The others are refused for what the fields hold.
  const Case cases[] = {
      {d / "no/such/Zerun.adi", "PA3ABC", "", "", "No such file or directory"},
      {"/dev/full", "PA3ABC", "", "", "No space left on device"},
      {d / "Zerun.adi", "CQ", "", "", "Give the other station's call"},
      {d / "Zerun.adi", "PA3ABC", "2026-02-31 10:00:00", "",
       "The time on names no real time: February 2026 has no day 31 (it has 28)."},
      {d / "Zerun.adi", "PA3ABC", "", "2026-12-16 24:00",
       "The time off names no real time: there is no hour 24 (00 to 23)."},
      {d / "Zerun.adi", "PA3ABC", "2026-13-01 10:00", "", "there is no month 13"},
      {d / "Zerun.adi", "PA3ABC", "yesterday", "", "Give the times as YYYY-MM-DD HH:MM:SS"},
  };
  for (const Case& k : cases) {
    // A new form for each case, so a note left by the previous one cannot satisfy the check.
    TLogForm form(nullptr, c, k.logbook, "1.2", [] { return kNoon; });
    form.show();
    form.Call->setText(k.call);
    if (*k.timeOn) form.TimeOn->setText(k.timeOn);
    if (*k.timeOff) form.TimeOff->setText(k.timeOff);
    form.SaveButt->click();
    EXPECT_TRUE(form.isVisible()) << k.logbook << " " << k.note;
    EXPECT_TRUE(form.Note->text().contains(k.note)) << form.Note->text().toStdString();
    EXPECT_EQ(form.Call->text(), k.call);
  }
  // The refused cases name this path in an existing folder, so a file here would mean that
  // something was written before the fields were checked.
  EXPECT_FALSE(std::filesystem::exists(d / "Zerun.adi"));
}

// Ctrl+L in the window, with a fixed dial and a station heard by the band
// monitor: the dialog holds its call, its radio frequency and band, its SNR
// and the own station from the spotting settings.
TEST(LogForm, TheWindowPrefillsTheStationHeard) {
  ScratchDir d;
  const QString ini = QString::fromStdString(d / "Zerun.ini");
  SpotSettings spot;
  spot.callsign = "ZS1OWN";
  spot.locator = "KF05";
  QString error;
  // Both settings are stored before the window is built on the same ini file, so they reach it as
  // a previous run's settings would.
  ASSERT_TRUE(SettingsStore(ini).SaveSpotting(spot, &error)) << error.toStdString();
  ASSERT_TRUE(SettingsStore(ini).SaveFixedDial(FixedDial{473400, Sideband::kUpper}, &error));
  // Declared before the form that refers to it, so it is destroyed after the form.
  WindowThread window;
  const MainFormOptions options = test::QuietWindow(d, ini);
  TMainForm form(window, options);
  BandNews piece;
  piece.kind = BandNews::kText;
  piece.signal = 1;
  // The audio frequency adds to the dial on the upper sideband: 473400 + 800 = 474200 Hz, expected
  // below as 0.474200.
  piece.freqHz = 800;
  piece.snrDb = -21.3;
  piece.text = "CQ CQ DE ZR1ABC ZR1ABC K";
  form.ShowBandNews({piece});

  // The trigger does not return while the modal dialog is open, so the checks run in the second
  // callback. If no dialog came up they would be skipped without a failure, which is why the
  // result is asserted afterwards.
  const bool seen = test::AnswerModal<TLogForm>(
      [&] { form.LogContactAction->trigger(); },
      [&](TLogForm* dialog) {
        EXPECT_EQ(dialog->Call->text(), "ZR1ABC");
        EXPECT_EQ(dialog->Freq->text(), "0.474200");
        EXPECT_EQ(dialog->Band->text(), "630m");
        EXPECT_EQ(dialog->RstRcvd->text(), "-21");
        test::SaveShot(test::Grab(dialog), "log_form_window");
        dialog->SaveButt->click();
        // A save that succeeds closes the dialog; one that fails leaves it open with the reason in
        // Note, printed here.
        EXPECT_FALSE(dialog->isVisible()) << dialog->Note->text().toStdString();
      });
  ASSERT_TRUE(seen) << "Ctrl+L opened no Log Contact dialog";
  AdifLog log;
  std::string readError;
  // The test names no logbook to the dialog; the contact is expected in Zerun.adi beside the
  // settings file.
  ASSERT_TRUE(LoadAdif(d / "Zerun.adi", &log, &readError)) << readError;
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].Get("CALL"), "ZR1ABC");
  EXPECT_EQ(log.records[0].Get("STATION_CALLSIGN"), "ZS1OWN");
  EXPECT_EQ(log.records[0].Get("MY_GRIDSQUARE"), "KF05");
  EXPECT_TRUE(form.close());
}

}  // namespace
}  // namespace zerun
