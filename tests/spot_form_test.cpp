// Spotting in the window, on Qt's offscreen platform: the "Spotting..."
// dialog refuses settings that cannot be reported and shows how reporting
// goes; the settings are kept beside the record, and the station reports
// with them (to a port on loopback, never the network's server).
#include "ui/spot_form.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <string>

#include "test_support.h"
#include "ui/main_form.h"
#include "ui/settings_store.h"
#include "widget_support.h"

namespace zerun {
namespace {

using test::ScratchDir;

TEST(SpotForm, RefusesWhatCannotBeReportedAndShowsHowItGoes) {
  SpotSettings start;
  start.callsign = "ZS1OWN";
  SpotStatus status{true, 17,
                    "cannot find the spot server nowhere.invalid:4739: Name or service not known"};
  TSpotForm form(nullptr, start, [&] { return status; });
  EXPECT_EQ(form.Callsign->text(), "ZS1OWN");
  EXPECT_EQ(form.Server->text(), "") << "the network's own server shows as the hint";
  EXPECT_EQ(form.Sent->text(), "17");
  EXPECT_TRUE(form.Error->text().startsWith("cannot find the spot server"));

  const struct {
    const char *call, *locator, *server, *why;
  } refused[] = {
      {"ZS1 OWN", "KF05", "", "Give your callsign"},
      {"ZS1OWN", "KF5", "", "Give your Maidenhead locator"},
      {"ZS1OWN", "KF05", "localhost", "The server is not HOST:PORT"},
  };
  form.On->setChecked(true);
  for (const auto& r : refused) {
    form.Callsign->setText(r.call);
    form.Locator->setText(r.locator);
    form.Server->setText(r.server);
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Rejected) << r.call << " stays open";
    EXPECT_TRUE(form.Note->text().startsWith(r.why)) << form.Note->text().toStdString();
  }
  form.Callsign->setText("zs1own");
  form.Locator->setText("kf05ab");
  form.Antenna->setText("loop on the roof");
  form.Server->setText("127.0.0.1:14739");
  status = SpotStatus{true, 18, ""};
  form.ShowStatus();
  form.show();
  test::SaveShot(test::Grab(&form), "spot_form");
  EXPECT_TRUE(form.Note->text().startsWith("Spots come from")) << "the refusal goes with a change";
  form.accept();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  const SpotSettings s = form.Settings();
  EXPECT_TRUE(s.on);
  EXPECT_EQ(s.callsign, "ZS1OWN");
  EXPECT_EQ(s.locator, "KF05AB");
  EXPECT_EQ(s.antenna, "loop on the roof");
  EXPECT_EQ(SpotServerText(s.server), "127.0.0.1:14739");
  EXPECT_EQ(form.Error->text(), "none");
}

// The window hands the settings kept beside the record to the station, which
// reports while they are on; its status is what the dialog shows, and
// reporting ends (what is pending goes out) when the window is quit. What
// the station does with the band's news is the station's (the live spot
// test follows it to a collector).
TEST(SpotForm, TheWindowReportsWithTheSettingsItKeeps) {
  ScratchDir d;
  const QString ini = QString::fromStdString(d / "Zerun.ini");
  SpotSettings kept;
  kept.on = true;
  kept.callsign = "ZS1OWN";
  kept.locator = "KF05";
  kept.server = SpotServer{"127.0.0.1", "9"};
  QString error;
  ASSERT_TRUE(SettingsStore(ini).SaveSpotting(kept, &error)) << error.toStdString();
  ASSERT_TRUE(SettingsStore(ini).SaveFixedDial(FixedDial{473400, Sideband::kUpper}, &error));
  const SpotSettings loaded = SettingsStore(ini).LoadSpotting();
  EXPECT_TRUE(loaded.on);
  EXPECT_EQ(SpotServerText(loaded.server), SpotServerText(kept.server));

  WindowThread window;
  const MainFormOptions options = test::QuietWindow(d, ini);
  TMainForm form(window, options);
  EXPECT_TRUE(form.Spotting().running);
  EXPECT_TRUE(form.Station().Snapshot().spotting);
  EXPECT_EQ(form.Spotting().sent, 0u);
  EXPECT_TRUE(form.close());
  EXPECT_FALSE(form.Spotting().running) << "quitting ends reporting";
  EXPECT_EQ(form.Spotting().sent, 0u) << "nothing was heard";
}

}  // namespace
}  // namespace zerun
