// The rig dialog on Qt's offscreen platform against a real rigctld (its
// dummy rig, reached as model 2): the model list narrows to a search, Test
// PTT keys the rig for a second (read back with rigctl) while the status
// line shows the dial, Cancel gives the station back its rig, settings that
// will not do are refused on the status line, and the rig is kept beside
// the settings record and taken up by the window at its start.
#include "ui/rig_form.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "rigctld.h"
#include "station/station_controller.h"
#include "test_support.h"
#include "ui/main_form.h"
#include "ui/settings_store.h"
#include "widget_support.h"

namespace zerun {
namespace {

using test::Rigctld;
using test::ScratchDir;

// Runs the event loop until ok() holds or ms have passed.
template <typename Ok>
bool SpinUntil(Ok ok, int ms) {
  QElapsedTimer t;
  t.start();
  while (!ok()) {
    if (t.elapsed() > ms) return false;
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

struct Station {
  WindowThread window;
  test::RecorderView view;
  StationController station{window, view};
  ~Station() { station.Quit(); }
};

int ChosenModel(const TRigForm& form) {
  return form.Models->currentItem() ? form.Models->currentItem()->data(Qt::UserRole).toInt() : -1;
}

TEST(RigForm, TestPttKeysTheRigForASecondWhileTheStatusShowsTheDial) {
  if (const std::string why = test::RigctldMissing(); !why.empty()) GTEST_SKIP() << why;
  Rigctld rig;
  ASSERT_TRUE(rig.Ok());
  ASSERT_EQ(rig.Rigctl("F 473400"), "");
  ASSERT_EQ(rig.Rigctl("M USB 2400"), "");
  Station s;
  TRigForm form(nullptr, s.station);
  form.show();
  EXPECT_EQ(ChosenModel(form), 0);  // no rig yet
  EXPECT_TRUE(form.Status->text().startsWith("No rig"));

  form.Search->setText("net RIGCTL");
  EXPECT_EQ(ChosenModel(form), 2);
  int shown = 0;
  for (int i = 0; i < form.Models->count(); ++i) shown += !form.Models->item(i)->isHidden();
  EXPECT_EQ(shown, 1);
  form.Port->setEditText(QString::fromStdString(rig.Address()));
  EXPECT_FALSE(form.PttPort->isEnabled());  // CAT: no PTT line to name

  QTest::mouseClick(form.TestButt, Qt::LeftButton);
  ASSERT_TRUE(SpinUntil([&] { return rig.Ptt() == "1"; }, 2000));
  ASSERT_TRUE(SpinUntil([&] { return form.Status->text().contains("Dial 473400.0 Hz USB"); }, 3000))
      << form.Status->text().toStdString();
  test::SaveShot(test::Grab(&form), "rig_control_dialog");
  ASSERT_TRUE(SpinUntil([&] { return rig.Ptt() == "0"; }, 3000));
  EXPECT_TRUE(SpinUntil([&] { return !form.Status->text().contains("keyed"); }, 1000))
      << form.Status->text().toStdString();

  // Cancel: the station has the rig it had before the dialog.
  form.reject();
  EXPECT_EQ(s.station.Snapshot().rig.model, 0);
  EXPECT_TRUE(s.view.warnings.empty());
}

TEST(RigForm, SettingsThatWillNotDoAreRefusedOnTheStatusLine) {
  Station s;
  TRigForm form(nullptr, s.station);
  form.Search->setText("IC-7300");
  ASSERT_GT(ChosenModel(form), 2);
  form.Port->setEditText("");  // a serial rig with no port
  EXPECT_FALSE(form.TestPtt());
  EXPECT_TRUE(form.Status->text().contains("serial port")) << form.Status->text().toStdString();
  form.accept();  // OK with the same settings stays open
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(s.station.Snapshot().rig.model, 0);

  // A rig without PTT is not tested.
  form.Search->setText("dummy");
  form.Ptt->setCurrentIndex(form.Ptt->findData(static_cast<int>(PttType::kNone)));
  EXPECT_FALSE(form.TestPtt());
  EXPECT_TRUE(form.Status->text().contains("not keyed by Zerun"));
}

// "no rig, fixed dial": the dial of a receiver without rig control gives
// radio frequencies as a rig's would; a frequency that is no number is
// refused, Cancel gives the station back the dial it had, and the dial is
// kept beside the record and taken up at the start.
TEST(RigForm, FixedDialGivesRadioFrequenciesWithoutARig) {
  ScratchDir d;
  const QString ini = QString::fromStdString(d / "Zerun.ini");
  WindowThread window;
  const MainFormOptions options = test::QuietWindow(d, ini);
  {
    TMainForm main(window, options);
    StationController& station = main.Station();
    TRigForm form(nullptr, station);
    EXPECT_FALSE(form.DialHz->isEnabled());
    form.Search->setText("fixed dial");
    ASSERT_TRUE(form.FixedChosen());
    EXPECT_EQ(form.Models->currentItem()->text(), "no rig, fixed dial");
    EXPECT_TRUE(form.DialHz->isEnabled());
    form.DialHz->setText("47x");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Rejected);  // stays open
    EXPECT_TRUE(form.Status->text().contains("dial frequency in Hz"))
        << form.Status->text().toStdString();
    EXPECT_FALSE(station.Snapshot().dialKnown);

    form.DialHz->setText("473400");
    form.DialSideband->setCurrentIndex(form.DialSideband->findText("LSB"));
    form.show();
    form.ShowStatus();
    test::SaveShot(test::Grab(&form), "rig_form_fixed_dial");
    form.accept();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const StationSnapshot s = station.Snapshot();
    EXPECT_TRUE(s.dialKnown && s.dialFixed);
    EXPECT_EQ(s.dialMode, "LSB");
    EXPECT_EQ(s.RadioHz(1000.0), 472400.0);
    EXPECT_EQ(s.rig.model, 0);

    // Cancel after changing the fields leaves the dial as it was.
    TRigForm again(nullptr, station);
    EXPECT_TRUE(again.FixedChosen());
    EXPECT_EQ(again.DialHz->text(), "473400");
    again.DialHz->setText("1000000");
    again.reject();
    EXPECT_EQ(station.Snapshot().dialHz, 473400.0);
    QString error;
    ASSERT_TRUE(main.Settings().SaveFixedDial(station.FixedDialSet(), &error));
  }
  TMainForm next(window, options);
  const StationSnapshot s = next.Station().Snapshot();
  EXPECT_TRUE(s.dialFixed);
  EXPECT_EQ(s.RadioHz(1000.0), 472400.0);
}

TEST(RigSettingsStore, TheRigIsKeptBesideTheRecordAndTakenUpAtTheStart) {
  ScratchDir d;
  const QString ini = QString::fromStdString(d / "Zerun.ini");
  SettingsStore store(ini);
  EXPECT_EQ(store.LoadRig(), RigSettings{});  // nothing stored: no rig
  const RigSettings rig{2, "127.0.0.1:1", 0, PttType::kCat, ""};
  const RigSettings serial{3073, "/dev/ttyUSB0", 19200, PttType::kDtr, "/dev/ttyUSB1"};
  for (const RigSettings& r : {rig, serial}) {
    QString error;
    ASSERT_TRUE(store.SaveRig(r, &error)) << error.toStdString();
    EXPECT_EQ(store.LoadRig(), r);
  }
  // Values out of range read as their defaults.
  {
    QSettings raw(ini, QSettings::IniFormat);
    raw.setValue("Rig_Baud", 12345);
    raw.setValue("Rig_Ptt", "foot switch");
  }
  EXPECT_EQ(store.LoadRig().baud, 0);
  EXPECT_EQ(store.LoadRig().ptt, PttType::kCat);

  QString error;
  ASSERT_TRUE(store.SaveRig(rig, &error));
  WindowThread window;
  const MainFormOptions options = test::QuietWindow(d, ini);
  TMainForm form(window, options);
  EXPECT_EQ(form.Station().Snapshot().rig, rig);
}

}  // namespace
}  // namespace zerun
