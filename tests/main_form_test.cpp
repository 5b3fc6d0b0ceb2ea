// The station window on a real Qt under the offscreen platform: its controls
// and menu, the settings it keeps, playback through the menu, warnings raised
// by workers, and recordings in a comma-decimal locale.
#include "ui/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/advance_bar.h"
#include "controls/auto_led.h"
#include "controls/bm_shaped_form.h"
#include "controls/dr_label.h"
#include "controls/naked_slider.h"
#include "controls/wfall.h"
#include "io/zer_file.h"
#include "station/station_controller.h"
#include "test_support.h"
#include "tx/tone_encoder.h"
#include "tx/tx_text.h"
#include "ui/audio_select_form.h"
#include "ui/calib_form.h"
#include "ui/cfreqs_form.h"
#include "ui/ctrig_form.h"
#include "ui/dialog_frame.h"
#include "ui/mult_ask_form.h"
#include "ui/settings_record.h"
#include "widget_support.h"

namespace zerun {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WavBytes;
using test::WriteFile;

std::vector<int16_t> Signal(const std::string& text, int speed) {
  std::string error;
  AudioOptions opt;
  opt.speedSel = speed;
  return SynthesizeTones(ToneSequence(*TransmitText(text, &error), false, 2), opt).samples;
}

// Runs the event loop for ms milliseconds, serving posted calls at once.
void Spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A window with its own settings file and capture log, no sound input, and
// message boxes collected instead of shown.
struct Window {
  explicit Window(const ScratchDir& d, std::string logPath = {})
      : form(window, Options(d, std::move(logPath))) {
    form.boxShower = [this](const QString& caption, const QString& text) {
      boxes.push_back(caption.toStdString() + ": " + text.toStdString());
      boxesInsideCalls += window.Serving();
    };
    form.fileAsker = [this](FileDialog d) -> std::optional<std::string> {
      asked.push_back(d);
      return answer;
    };
  }
  static MainFormOptions Options(const ScratchDir& d, std::string logPath) {
    MainFormOptions o;
    o.settingsPath = QString::fromStdString(d / "Zerun.ini");
    o.logPath = logPath.empty() ? d / "Zerun.log" : logPath;
    o.openSoundInput = false;
    return o;
  }
  // Runs the event loop until the played file has ended (or 60 s).
  bool PlayToEnd() {
    QElapsedTimer t;
    t.start();
    while (form.Station().Receiving() && t.elapsed() < 60000) Spin(20);
    QApplication::processEvents();
    return !form.Station().Receiving();
  }
  std::string Rows() const {
    std::string all;
    for (TDRLabel* r : form.OutR) all += r->text().toStdString() + "\n";
    return all;
  }

  WindowThread window;
  TMainForm form;
  std::vector<std::string> boxes;
  int boxesInsideCalls = 0;
  std::vector<FileDialog> asked;
  std::optional<std::string> answer;
};

TEST(MainForm, ControlsSitAtTheirPlacesAndTheWindowStartsInStandby) {
  ScratchDir d;
  Window w(d);
  TMainForm& f = w.form;
  f.show();
  EXPECT_EQ(f.windowTitle(), "Zerun");
  EXPECT_EQ(f.size(), QSize(610, 398));
  EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
  struct Place {
    QWidget* w;
    QRect at;
  };
  const Place places[] = {
      {f.MinButt, {553, 9, 21, 21}},   {f.QuitButt, {573, 9, 23, 21}},
      {f.LClock, {364, 40, 157, 21}},  {f.WavRecLed, {478, 8, 36, 25}},
      {f.ZerRecLed, {514, 8, 36, 25}}, {f.LevelBar, {10, 68, 8, 278}},
      {f.OutR[0], {26, 71, 563, 20}},  {f.OutR[9], {26, 251, 563, 20}},
      {f.InArea, {25, 283, 573, 57}},  {f.LRange, {86, 344, 243, 16}},
      {f.RxButt, {45, 360, 40, 27}},   {f.PauseButt, {85, 360, 58, 27}},
      {f.TxButt, {143, 360, 41, 27}},  {f.LFPeak, {206, 374, 117, 17}},
      {f.WFall, {334, 355, 256, 34}},
  };
  for (const Place& p : places) EXPECT_EQ(p.w->geometry(), p.at) << p.w->metaObject()->className();
  EXPECT_EQ(f.TxLed->pos(), QPoint(298, 12));
  EXPECT_EQ(f.Options->pos(), QPoint(361, 12));
  EXPECT_EQ(f.About->pos(), QPoint(426, 12));

  EXPECT_TRUE(f.PauseButt->isChecked());
  EXPECT_FALSE(f.RxButt->isChecked() || f.TxButt->isChecked());
  for (QWidget* hidden : {static_cast<QWidget*>(f.WFall), static_cast<QWidget*>(f.LTxLed),
                          static_cast<QWidget*>(f.LCapt), static_cast<QWidget*>(f.WavRecLed),
                          static_cast<QWidget*>(f.ZerRecLed)}) {
    EXPECT_TRUE(hidden->isHidden());
  }
  EXPECT_EQ(f.LSpeed->text(), "ZN ");
  EXPECT_EQ(f.LRange->text(), "");
  EXPECT_EQ(f.LClock->text(), "HH:MM:SS");
  f.HourTimerTimer();
  EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(f.LClock->text()).hasMatch());
  f.AppIdle();
  EXPECT_EQ(f.focusWidget(), f.InArea);
  // The shape cuts the key colour away: the top-left corner is outside.
  EXPECT_FALSE(f.BMS->Region().contains(QPoint(0, 0)));
  EXPECT_TRUE(f.BMS->Region().contains(QPoint(300, 200)));
  test::SaveShot(test::Grab(&f), "main_window");
}

// Each menu entry as "caption|shortcut|c(heckable)|e(nabled)", "-" for a
// separator and "> name" ... "<" around a submenu.
void Describe(const QMenu* menu, std::vector<std::string>* out) {
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) {
      out->push_back("-");
    } else if (a->menu()) {
      out->push_back("> " + a->text().toStdString());
      Describe(a->menu(), out);
      out->push_back("<");
    } else {
      out->push_back(a->text().toStdString() + "|" + a->shortcut().toString().toStdString() + "|" +
                     (a->isCheckable() ? "c" : "") + (a->isEnabled() ? "e" : ""));
    }
  }
}

TEST(MainForm, OptionsMenuHoldsEveryEntryInOrder) {
  ScratchDir d;
  Window w(d);
  std::vector<std::string> got;
  Describe(w.form.OpMenu, &got);
  const std::vector<std::string> want = {
      "Select &Audio Input...|Ctrl+A|e",
      "R&ig Control...||e",
      "Spotting...||e",
      "Web Access...||e",
      "Log Contact...|Ctrl+L|e",
      "Read fr&om Wav file...|Ctrl+O|e",
      "Read from &ZER file...|Ctrl+R|e",
      "-",
      "Zer   Recording &Setup|Ctrl+S|e",
      "&Wav Recording Setup|Ctrl+W|e",
      "Save Waterfall Picture...||e",
      "-",
      "&Center Frequencies...||e",
      "> Speed",
      "Slow||ce",
      "Normal||ce",
      "Fast||ce",
      "<",
      "-",
      "> Tx Port",
      "LPT1||ce",
      "LPT2||ce",
      "-",
      "COM1||ce",
      "COM2||ce",
      "COM3||ce",
      "-",
      "Audio Out||ce",
      "Ampl. and phase compensation...||",
      "-",
      "9600,N,8,1||ce",
      "19200,N,8,1||ce",
      "-",
      "Native Format||ce",
      "Corvan Format||ce",
      "<",
      "Tx Shift Mult. Factor...||e",
      "Turbo Mode||ce",
      "-",
      "Tx LSB||ce",
      "Tx USB||ce",
      "-",
      "Rx LSB||ce",
      "Rx USB||ce",
      "-",
      "&Native Decoder|Ctrl+N|ce",
      "&Belko Decoder|Ctrl+K|c",
      "Se&quence Decoder||ce",
      "Carrier Notch||ce",
      "Squelch||ce",
      "-",
      "Show Frequency &Peaks|Ctrl+P|ce",
      "Grendoizer Mode|Ctrl+I|ce",
      "-",
      "Capture &Trigger...||e",
      "Beacon Text from &File|Ctrl+F|ce",
      "-",
      "Band Activity...|Ctrl+B|e",
  };
  EXPECT_EQ(got, want);
  // First run: the defaults are checked.
  for (QAction* a : {w.form.SpNormal, w.form.COM1, w.form.Speed9k6, w.form.NativeFormat,
                     w.form.TxUSB, w.form.RxUSB, w.form.NativeDecoderAction}) {
    EXPECT_TRUE(a->isChecked()) << a->text().toStdString();
  }
  EXPECT_FALSE(w.form.TMode->isChecked());

  w.form.show();
  w.form.OptionsMouseDown();
  QApplication::processEvents();
  EXPECT_TRUE(w.form.OpMenu->isVisible());
  // At the button's corner; a menu taller than the room below it is moved up
  // to fit the screen, as every popup is.
  const QPoint at = w.form.mapToGlobal(QPoint(361, 12 + 15));
  const QRect screen = w.form.OpMenu->screen()->availableGeometry();
  if (at.y() + w.form.OpMenu->height() <= screen.bottom() + 1) {
    EXPECT_EQ(w.form.OpMenu->pos(), at);
  } else {
    EXPECT_EQ(w.form.OpMenu->pos().x(), at.x());
    EXPECT_EQ(w.form.OpMenu->geometry().bottom(), screen.bottom());
  }
  test::SaveShot(test::Grab(w.form.OpMenu), "main_window_options_menu");
  w.form.OpMenu->hide();
}

TEST(MainForm, PortEntriesEnableWhatThePortUses) {
  ScratchDir d;
  Window w(d);
  TMainForm& f = w.form;
  struct Case {
    QAction* port;
    int txPort;
    bool adjust, serial;
  };
  const Case cases[] = {{f.LPT1, 0, false, false}, {f.LPT2, 1, false, false},
                        {f.COM1, 2, false, true},  {f.COM2, 3, false, true},
                        {f.COM3, 4, false, true},  {f.AudioOut, 5, true, false}};
  for (const Case& c : cases) {
    c.port->trigger();
    EXPECT_EQ(f.Station().Snapshot().txPort, c.txPort);
    EXPECT_TRUE(c.port->isChecked());
    EXPECT_EQ(f.Adjust->isEnabled(), c.adjust) << c.txPort;
    for (QAction* a : {f.Speed9k6, f.Speed19k2, f.NativeFormat, f.CorvanFormat}) {
      EXPECT_EQ(a->isEnabled(), c.serial) << c.txPort;
    }
  }
  // Selections reach the station and come back as check marks.
  f.SpFast->trigger();
  f.TMode->trigger();
  f.RxLSB->trigger();
  f.SequenceDecoderAction->trigger();
  const StationSnapshot s = f.Station().Snapshot();
  EXPECT_EQ(s.speedSel, kFast);
  EXPECT_EQ(s.turboDiv, 2);
  EXPECT_EQ(s.rxLsb, 1);
  EXPECT_EQ(s.decoder, Decoder::kSequence);
  EXPECT_EQ(f.LSpeed->text(), "ZFT");
}

TEST(MainForm, SettingsAreStoredAtTheEndAndReadAtTheNextStart) {
  ScratchDir d;
  {
    Window w(d);
    w.form.SpFast->trigger();
    w.form.AudioOut->trigger();
    w.form.SequenceDecoderAction->trigger();
    w.form.TxLSB->trigger();
    w.form.TMode->trigger();  // not kept
    w.form.show();
    w.form.QuitButtClick();
    EXPECT_TRUE(w.boxes.empty());
  }
  QSettings ini(QString::fromStdString(d / "Zerun.ini"), QSettings::IniFormat);
  EXPECT_EQ(ini.value("Version").toString(), "Version 099c");
  const QByteArray rec = ini.value("Config_Last_Used").toByteArray();
  ASSERT_EQ(rec.size(), 52);
  EXPECT_EQ(rec[0], 5);   // audio out
  EXPECT_EQ(rec[4], 1);   // Tx LSB
  EXPECT_EQ(rec[24], 2);  // the sequence decoder
  EXPECT_EQ(rec[40], 2);  // Fast

  Window again(d);
  const StationSnapshot s = again.form.Station().Snapshot();
  EXPECT_EQ(s.opState, kStandby);
  EXPECT_EQ(s.speedSel, kFast);
  EXPECT_EQ(s.turboDiv, 1);
  EXPECT_EQ(s.txPort, kAudioOut);
  EXPECT_EQ(s.decoder, Decoder::kSequence);
  EXPECT_TRUE(again.form.SpFast->isChecked());
  EXPECT_TRUE(again.form.SequenceDecoderAction->isChecked());
  EXPECT_TRUE(again.form.Adjust->isEnabled());
  EXPECT_EQ(again.form.LSpeed->text(), "ZF ");
}

// The receive switches kept beside the record: each one set is there at the
// next start, and set off again stays off.
TEST(MainForm, SwitchesBesideTheRecordAreKept) {
  struct Case {
    const char* key;
    QAction* TMainForm::*entry;
    bool StationSnapshot::*on;
  };
  const Case cases[] = {
      {"Carrier_Notch", &TMainForm::CarrierNotchAction, &StationSnapshot::carrierNotch},
      {"Squelch", &TMainForm::SquelchAction, &StationSnapshot::squelch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ScratchDir d;
    for (bool on : {true, false}) {
      {
        Window w(d);
        EXPECT_EQ(w.form.Station().Snapshot().*c.on, !on);  // as the last run left it
        EXPECT_EQ((w.form.*c.entry)->isChecked(), !on);
        (w.form.*c.entry)->trigger();
        EXPECT_EQ(w.form.Station().Snapshot().*c.on, on);
        w.form.show();
        w.form.QuitButtClick();
      }
      QSettings ini(QString::fromStdString(d / "Zerun.ini"), QSettings::IniFormat);
      EXPECT_EQ(ini.value(c.key).toBool(), on);
    }
  }
}

TEST(MainForm, SettingsThatCannotBeWrittenAreReportedAndTheWindowStillCloses) {
  ScratchDir d;
  WriteFile(d / "file", "x");
  WindowThread window;
  MainFormOptions o;
  o.settingsPath = QString::fromStdString(d / "file/Zerun.ini");  // below a plain file
  o.logPath = d / "Zerun.log";
  o.openSoundInput = false;
  TMainForm form(window, o);
  std::vector<std::string> boxes;
  form.boxShower = [&](const QString&, const QString& text) {
    boxes.push_back(text.toStdString());
  };
  form.show();
  EXPECT_TRUE(form.close());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("could not be saved"), std::string::npos) << boxes[0];
  EXPECT_FALSE(form.isVisible());
}

// The capture log cannot be opened: the warning comes from the window
// thread's service of the processing thread's call, and must be shown only
// after that call has returned, while the playback runs on to its end.
TEST(MainForm, WarningRaisedDuringPlaybackIsShownAfterTheWorkersCall) {
  ScratchDir d;
  WriteFile(d / "file", "x");
  Window w(d, d / "file/Zerun.log");
  WriteFile(d / "cq.wav", WavBytes(Signal("CQ CQ DE TEST", kFast)));
  w.form.SpFast->trigger();
  w.form.Station().SetTriggerText("CQ DE");
  w.form.ShowPkAction->trigger();
  w.answer = d / "cq.wav";
  w.form.WavFileOpen->trigger();
  EXPECT_TRUE(w.form.RxButt->isChecked());
  EXPECT_EQ(w.form.LCPeak->text(), "Current peak");
  // The first lines may be slow to come on a loaded machine.
  const auto shown = [&] {
    return !w.form.LFPeak->text().isEmpty() && !w.form.WFall->isHidden() &&
           !w.form.LRange->text().isEmpty();
  };
  for (int i = 0; i < 1000 && !shown(); ++i) Spin(10);
  ASSERT_TRUE(shown()) << "the peak, the waterfall and its range while the file plays";
  // The file plays as fast as it is read and may end at any time: the
  // picture is the last taken while it still played, after a few more lines.
  w.form.show();
  QImage receiving = test::Grab(&w.form);
  for (int i = 0; i < 15 && w.form.Station().Receiving(); ++i) {
    receiving = test::Grab(&w.form);
    Spin(10);
  }
  test::SaveShot(receiving, "main_window_receiving");
  ASSERT_TRUE(w.PlayToEnd());
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0], "Zerun: Unable to open " + d / "file/Zerun.log" + " for writing");
  EXPECT_EQ(w.boxesInsideCalls, 0);
  EXPECT_NE(w.Rows().find("CQ CQ DE TEST"), std::string::npos) << w.Rows();
  // The end of the file brought the station to standby.
  EXPECT_TRUE(w.form.PauseButt->isChecked());
  EXPECT_TRUE(w.form.WFall->isHidden());
  EXPECT_EQ(w.form.LRange->text(), "");
}

// "Save Waterfall Picture...": nothing to save before any reception; after a
// played file, the waterfall since it started with its scales and the
// decoded text beside the trace; a place that cannot be written is named.
TEST(MainForm, TheWaterfallIsSavedAsAPictureWithTheDecodedText) {
  ScratchDir d;
  Window w(d);
  w.answer = d / "wf.png";
  w.form.SaveWfPicture->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(w.asked.empty());
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0], "Zerun: There is no waterfall to save yet: receive or play a file first.");

  WriteFile(d / "cq.wav", WavBytes(Signal("CQ DE <B>X</B>", kFast)));
  w.form.SpFast->trigger();
  w.answer = d / "cq.wav";
  w.form.WavFileOpen->trigger();
  ASSERT_TRUE(w.PlayToEnd());
  w.answer = d / "wf.png";
  w.form.SaveWfPicture->trigger();
  QApplication::processEvents();
  ASSERT_EQ(w.asked.back(), FileDialog::kSavePicture);
  ASSERT_EQ(w.boxes.size(), 1u) << w.boxes.back();
  QImage saved(QString::fromStdString(d / "wf.png"));
  ASSERT_FALSE(saved.isNull());
  test::SaveShot(saved, "main_window_waterfall_picture");
  // As tall as the file has blocks, below the caption and scales.
  const long blocks = static_cast<long>(Signal("CQ DE <B>X</B>", kFast).size()) / 512;
  EXPECT_GT(saved.height(), blocks);
  EXPECT_LT(saved.height(), blocks + 200);
  // The labels, in their own colour, right of the trace at 800 Hz (the
  // middle of the 768 pixels of the waterfall).
  int labelled = 0, leftmost = saved.width();
  for (int y = 0; y < saved.height(); ++y) {
    for (int x = 0; x < saved.width(); ++x) {
      if (saved.pixel(x, y) != qRgb(0, 44, 36)) continue;
      ++labelled;
      leftmost = std::min(leftmost, x);
    }
  }
  EXPECT_GT(labelled, 500);
  EXPECT_GT(leftmost, saved.width() / 2 + 60);
  const std::string png = ReadFile(d / "wf.png");
  EXPECT_NE(png.find(std::string("Comment\0CQ DE <B>X</B>", 22)), std::string::npos);

  w.answer = d / "no/such/wf.png";
  w.form.SaveWfPicture->trigger();
  QApplication::processEvents();
  ASSERT_EQ(w.boxes.size(), 2u);
  EXPECT_EQ(w.boxes[1], "Zerun: Unable to save the waterfall picture: cannot write " +
                            d / "no/such/wf.png" + ": No such file or directory");
}

// A comma-decimal locale, made from the system's locale sources into the
// scratch folder; empty when that cannot be done here.
std::string CommaLocale(const ScratchDir& d) {
  QProcess p;
  p.start("localedef", {"-i", "de_DE", "-f", "UTF-8", QString::fromStdString(d / "de_DE.UTF-8")});
  if (!p.waitForFinished(60000) || p.exitCode() > 1) return {};
  setenv("LOCPATH", d.Path().c_str(), 1);
  return "de_DE.UTF-8";
}

TEST(MainForm, RecordingInACommaLocaleKeepsItsPointsAndEndsWithTheSpeed) {
  ScratchDir d;
  const std::string comma = CommaLocale(d);
  if (comma.empty() || !std::setlocale(LC_ALL, comma.c_str())) {
    GTEST_SKIP() << "no comma-decimal locale can be made here (localedef, locales)";
  }
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");

  Window w(d);
  WriteFile(d / "cq.wav", WavBytes(Signal("CQ DE TEST", kFast)));
  w.form.SpFast->trigger();
  w.answer = d / "rec";  // no extension: ".zer" is added
  test::Click(w.form.ZerRecLed, QPoint(5, 5));
  ASSERT_EQ(w.asked, std::vector<FileDialog>{FileDialog::kSaveZer});
  EXPECT_TRUE(w.form.Station().Snapshot().zerRecording);
  w.answer = d / "cq.wav";
  w.form.WavFileOpen->trigger();
  // Opening a WAV file ends recordings; start it again during the playback.
  w.answer = d / "rec2";
  test::Click(w.form.ZerRecLed, QPoint(5, 5));
  ASSERT_TRUE(w.form.Station().Snapshot().zerRecording);
  ASSERT_TRUE(w.PlayToEnd());
  std::setlocale(LC_ALL, "C");

  const std::string bytes = ReadFile(d / "rec2.zer");
  ASSERT_GT(bytes.size(), size_t{kZerHeaderLen});
  EXPECT_EQ(bytes.substr(36, 32), "713.867187500000344.531250000000");
  const auto info = ReadZerHeaderInfo(d / "rec2.zer");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->speedSel, kFast);

  // A change of speed ends the recording: one speed to a file.
  w.form.SpNormal->trigger();
  Spin(50);  // the notice is shown once the command has returned
  const StationSnapshot s = w.form.Station().Snapshot();
  EXPECT_FALSE(s.zerRecording);
  EXPECT_EQ(s.zerFileName, "");
  ASSERT_EQ(w.boxes.size(), 1u);
  EXPECT_EQ(w.boxes[0], "Zerun: The recording into " + d / "rec2.zer" +
                            " has ended: a recording file holds one speed.");
  // The file, now closed, holds one header and whole Fast records.
  const std::string closed = ReadFile(d / "rec2.zer");
  EXPECT_EQ(closed.compare(0, bytes.size(), bytes), 0);
  EXPECT_EQ((closed.size() - kZerHeaderLen) % (16 * kZerBytesPerSample), 0u);
  EXPECT_EQ(closed.find("ZerData", 1), std::string::npos);
}

TEST(MainForm, EntryAreaFiltersKeysAndShortcutsReachTheWindow) {
  ScratchDir d;
  Window w(d);
  w.form.show();
  QApplication::setActiveWindow(&w.form);
  w.form.InArea->setFocus();
  QTest::keyClicks(w.form.InArea, "cq de {x}");
  EXPECT_EQ(w.form.InArea->toPlainText(), "CQ DE {X}");
  EXPECT_EQ(w.form.Station().EntryText(), "CQ DE {X}");
  QTest::keyClick(w.form.InArea, Qt::Key_Return);
  EXPECT_EQ(w.form.InArea->toPlainText(), "CQ DE {X}");
  QTest::keyClick(w.form.InArea, Qt::Key_Tab);  // the distortion mode, as its entry
  EXPECT_TRUE(w.form.Station().Snapshot().distortion);
  EXPECT_TRUE(w.form.GrendoModeAction->isChecked());
  QTest::keyClick(w.form.InArea, Qt::Key_X, Qt::ControlModifier);  // clears the area
  EXPECT_EQ(w.form.InArea->toPlainText(), "");
  EXPECT_EQ(w.form.Station().EntryText(), "");
  // The window's shortcuts win over the area's own: Ctrl+K picks the
  // alternate decoder although its entry is disabled.
  QTest::keyClick(w.form.InArea, Qt::Key_K, Qt::ControlModifier);
  EXPECT_EQ(w.form.Station().Snapshot().decoder, Decoder::kAlternate);
  EXPECT_TRUE(w.form.BelkoDecoderAction->isChecked());
  EXPECT_FALSE(w.form.SquelchAction->isEnabled()) << "the alternate decoder has no squelch";
  QTest::keyClick(w.form.InArea, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(w.form.Station().Snapshot().decoder, Decoder::kNative);
  EXPECT_TRUE(w.form.SquelchAction->isEnabled());
}

// Each dialog of the menu, answered as a user would, reaches the station;
// Cancel leaves it as it was.
TEST(MainForm, MenuDialogsReachTheStation) {
  ScratchDir d;
  Window w(d);
  TMainForm& f = w.form;
  f.AudioOut->trigger();
  struct Case {
    QAction* entry;
    std::function<void()> answer;  // runs while the dialog is open
    std::function<bool(const StationSnapshot&)> took;
  };
  const Case cases[] = {
      {f.CFreqs,
       [&] {
         f.CFreqsForm->TxFreq->setText("1000");
         f.CFreqsForm->RxFreq->setText("1200");
         f.CFreqsForm->OkButt->click();
       },
       [](const StationSnapshot& s) { return s.txCenterHz == 1000.0f && s.rxCenterHz == 1200.0f; }},
      {f.TxShiftMulFactor1,
       [&] {
         f.MultAskForm->MultFac->setText("2");
         f.MultAskForm->OkButt->click();
       },
       [](const StationSnapshot& s) { return s.txShiftMult == 2.0f; }},
      {f.CTrig,
       [&] {
         f.CTrigForm->CText->setText("cq de");
         f.CTrigForm->OkButt->click();
       },
       [](const StationSnapshot& s) { return s.triggerText == "CQ DE"; }},
      {f.Adjust,
       [&] {
         f.CalibForm->LevEq->SetPosition(100);  // amplitude 1.05, at once
         f.CalibForm->OkButt->click();
       },
       [](const StationSnapshot& s) { return std::abs(s.calAmpl - 1.05f) < 1e-6f; }},
  };
  for (const Case& c : cases) {
    const StationSnapshot before = f.Station().Snapshot();
    const std::string name = c.entry->text().toStdString();
    const auto open = [&] { c.entry->trigger(); };
    EXPECT_TRUE(test::AnswerModal<QDialog>(open, [](QDialog* dialog) { dialog->reject(); }))
        << name;
    EXPECT_FALSE(c.took(f.Station().Snapshot())) << "Cancel: " << name;
    EXPECT_EQ(RecordFromSnapshot(f.Station().Snapshot()), RecordFromSnapshot(before));
    EXPECT_TRUE(test::AnswerModal<QDialog>(open, [&](QDialog*) { c.answer(); })) << name;
    EXPECT_TRUE(c.took(f.Station().Snapshot())) << name;
  }
  EXPECT_EQ(f.LRange->text(), "");  // standby shows no range
}

TEST(AudioSelect, TheMixerIsTheDesktopsOwnWhereInstalled) {
  struct Case {
    const char* desktop;
    std::vector<const char*> installed;
    const char* program;  // empty: none
  };
  const Case cases[] = {
      {"GNOME", {"gnome-control-center", "pavucontrol"}, "gnome-control-center"},
      {"ubuntu:GNOME", {"gnome-control-center"}, "gnome-control-center"},
      {"KDE", {"pavucontrol", "pavucontrol-qt"}, "pavucontrol-qt"},
      {"XFCE", {"pavucontrol"}, "pavucontrol"},
      {"GNOME", {"pavucontrol"}, "pavucontrol"},  // the desktop's own is missing
      {"", {"pwvucontrol"}, "pwvucontrol"},
      {"", {"alsamixer", "x-terminal-emulator"}, "x-terminal-emulator"},
      {"", {"alsamixer"}, ""},  // a terminal program with no terminal
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    const MixerCommand m = FindMixer(c.desktop, [&](const QString& p) {
      for (const char* i : c.installed) {
        if (p == i) return "/usr/bin/" + p;
      }
      return QString();
    });
    EXPECT_EQ(m.program.toStdString(), *c.program ? std::string("/usr/bin/") + c.program : "")
        << c.desktop;
  }
}

TEST(AudioSelect, KeepsAChoiceWhoseDeviceIsGoneAndSavesItBesideTheRecord) {
  ScratchDir d;
  AudioChoice want;
  want.backend = "portaudio";
  want.input = "a card that is not here";
  TAudioSelectForm dialog(nullptr, want);
  EXPECT_EQ(dialog.Choice(), want);
  EXPECT_NE(dialog.Input->currentText().indexOf("not present now"), -1);
  EXPECT_FALSE(dialog.Status->text().isEmpty());
  dialog.show();
  test::SaveShot(test::Grab(&dialog), "dialog_sound_devices");

  SettingsStore store(QString::fromStdString(d / "Zerun.ini"));
  QString error;
  ASSERT_TRUE(store.SaveAudio(want, &error));
  EXPECT_EQ(store.LoadAudio(), want);
  ASSERT_TRUE(store.Save("Last_Used", SettingsRecord{}, &error));
  bool fromStore = false;
  EXPECT_EQ(store.Load("Last_Used", &fromStore), SettingsRecord{});
  EXPECT_TRUE(fromStore);
}

}  // namespace
}  // namespace zerun
