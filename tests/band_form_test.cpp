// The band window on a real Qt under the offscreen platform: its list made
// from the monitor's news, a double-click that tunes the station, and the
// second look at a WAV file whose playback read next to nothing.
#include "ui/band_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/dr_label.h"
#include "io/sound_input.h"
#include "station/station_controller.h"
#include "test_support.h"
#include "tx/tone_encoder.h"
#include "tx/tx_text.h"
#include "ui/band_list.h"
#include "ui/main_form.h"
#include "ui/playback_survey.h"
#include "widget_support.h"

namespace zerun {
namespace {

using test::ScratchDir;
using test::WavBytes;
using test::WriteFile;

void Spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Spins until done() holds or the time is up; true when it held.
bool SpinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) Spin(20);
  return done();
}

BandNews News(BandNews::Kind kind, int signal, double hz, int speed, const std::string& text = "",
              bool turbo = false, bool lsb = false) {
  BandNews n;
  n.kind = kind;
  n.signal = signal;
  n.freqHz = hz;
  n.speedSel = speed;
  n.text = text;
  n.turbo = turbo;
  n.lsb = lsb;
  n.snrDb = -12;
  n.sure = 0.9;
  return n;
}

// A sound input that starts without a device and hands over nothing.
class SilentInput : public SoundInput {
 public:
  bool StartSoundInput(SoundError*) override {
    ++starts;
    return true;
  }
  void StopSoundInput() override {}
  int starts = 0;
};

// The main window with its own settings, no sound device, and its boxes and
// questions collected instead of shown.
struct Window {
  explicit Window(const ScratchDir& d) : form(window, Options(d)) {
    form.boxShower = [this](const QString&, const QString& text) {
      boxes.push_back(text.toStdString());
    };
    form.questionAsker = [this](const QString& text) {
      questions.push_back(text.toStdString());
      return answer;
    };
  }
  static MainFormOptions Options(const ScratchDir& d) {
    MainFormOptions o;
    o.settingsPath = QString::fromStdString(d / "Zerun.ini");
    o.logPath = d / "Zerun.log";
    o.openSoundInput = false;
    return o;
  }
  bool PlayToEnd() {
    return SpinUntil([&] { return !form.Station().Receiving(); }, 60000);
  }
  std::string Rows() const {
    std::string all;
    for (TDRLabel* r : form.OutR) all += r->text().toStdString();
    return all;
  }

  WindowThread window;
  TMainForm form;
  std::vector<std::string> boxes, questions;
  bool answer = true;
};

// A WAV file of a text sent at a speed and centre, in noise.
std::string SignalWav(const ScratchDir& d, const std::string& name, const std::string& text,
                      int speed, float centerHz, std::optional<double> snrDb) {
  std::string error;
  AudioOptions opt;
  opt.speedSel = speed;
  opt.centerHz = centerHz;
  opt.snrDb = snrDb;
  const std::string path = d / name;
  WriteFile(
      path,
      WavBytes(SynthesizeTones(ToneSequence(*TransmitText(text, &error), false, 2), opt).samples));
  return path;
}

// ---- the list ----

// The rows that a run of news leaves: the pieces of each signal joined, a
// signal kept (gone) after it ends, a return on a new line, and a new start
// of the monitor, whose numbers start again, continuing the gone row of a
// signal of the same speed close by.
TEST(BandList, RowsFollowTheNews) {
  constexpr int kRun = -1;  // NewRun() in place of news
  struct Want {
    std::string text;
    bool live;
    double heardAt;
  };
  struct Case {
    const char* what;
    std::vector<BandNews> news;  // one a second from 1 s
    std::vector<Want> rows;      // in the order found
  };
  using N = BandNews;
  const BandNews run = News(N::kGone, kRun, 0, 0);
  const Case cases[] = {
      {"pieces join; gone, it stays with its text and age",
       {News(N::kFound, 1, 800, kFast), News(N::kText, 1, 800.5, kFast, "CQ CQ "),
        News(N::kText, 1, 801, kFast, "DE TEST"), News(N::kGone, 1, 801, kFast)},
       {{"CQ CQ DE TEST", false, 3}}},
      {"two signals keep their own texts",
       {News(N::kFound, 1, 800, kFast), News(N::kFound, 2, 1500, kNormal),
        News(N::kText, 2, 1500, kNormal, "AB"), News(N::kText, 1, 800, kFast, "CD"),
        News(N::kText, 2, 1500, kNormal, "EF")},
       {{"CD", true, 4}, {"ABEF", true, 5}}},
      {"a signal back under its number goes on on a new line",
       {News(N::kFound, 1, 800, kFast), News(N::kText, 1, 800, kFast, "CQ"),
        News(N::kGone, 1, 800, kFast), News(N::kFound, 1, 801, kFast),
        News(N::kText, 1, 801, kFast, "QRZ")},
       {{"CQ\nQRZ", true, 5}}},
      {"a new run continues the gone row of the same speed within 4 tone steps",
       {News(N::kFound, 1, 800, kFast), News(N::kText, 1, 800, kFast, "CQ"), run,
        News(N::kFound, 1, 1500, kFast), News(N::kFound, 2, 807, kFast),
        News(N::kText, 2, 807, kFast, "DE")},
       {{"CQ\nDE", true, 6}, {"", true, 4}}},
      {"another speed, or farther off, is another signal",
       {News(N::kFound, 1, 800, kFast), News(N::kText, 1, 800, kFast, "CQ"), run,
        News(N::kFound, 1, 800, kNormal), News(N::kFound, 2, 809, kFast)},
       {{"CQ", false, 2}, {"", true, 4}, {"", true, 5}}},
      {"a gone of the earlier run that arrives late is stale",
       {News(N::kFound, 1, 800, kFast), News(N::kText, 1, 800, kFast, "CQ"), run,
        News(N::kGone, 1, 800, kFast)},
       {{"CQ", false, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BandList list;
    double now = 0;
    for (const BandNews& n : c.news) {
      now += 1;
      if (n.signal == kRun) {
        list.NewRun();
      } else {
        list.Take({n}, now, nullptr);
      }
    }
    ASSERT_EQ(list.Rows().size(), c.rows.size());
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const BandRow& r = list.Rows()[i];
      EXPECT_EQ(r.text, c.rows[i].text) << i;
      EXPECT_EQ(r.live, c.rows[i].live) << i;
      EXPECT_EQ(r.heardAt, c.rows[i].heardAt) << i;
      EXPECT_EQ(list.Row(r.id), &r);
    }
  }
}

TEST(BandList, CellsReadAsTheyShow) {
  BandList list;
  list.Take({News(BandNews::kFound, 1, 1201.54, kNormal, "", true, true)}, 0,
            [](double audio) { return std::optional<double>(473000.0 + audio); });
  list.Take({News(BandNews::kFound, 2, 999.96, kFast)}, 0, nullptr);
  EXPECT_EQ(FreqText(list.Rows()[0]), "474201.5");  // at radio frequency
  EXPECT_EQ(FreqText(list.Rows()[1]), "1000.0");    // the dial unknown: audio
  EXPECT_EQ(SpeedText(kNormal, true, true), "Normal Turbo LSB");
  EXPECT_EQ(SpeedText(kFast, false, false), "Fast");
  EXPECT_EQ(AgeText(7.9), "0:07");
  EXPECT_EQ(AgeText(760), "12:40");
  EXPECT_EQ(AgeText(3723), "1:02:03");
  EXPECT_EQ(TextTail("CQ\nDE"), "CQ DE");
  EXPECT_EQ(TextTail(std::string(30, 'A') + std::string(30, 'B')),
            std::string(10, 'A') + std::string(30, 'B'));
}

// ---- the window ----

TEST(BandForm, ListsTheSignalsWhileOpenAndTurnsTheMonitorOff) {
  ScratchDir d;
  Window w(d);
  TBandForm& b = *w.form.BandForm;
  double now = 100;
  b.clock = [&now] { return now; };
  w.form.show();
  w.form.BandActivityAction->trigger();
  ASSERT_TRUE(b.isVisible());
  EXPECT_TRUE(w.form.Station().Snapshot().bandMonitor);
  EXPECT_EQ(b.windowTitle(), "Band Activity");

  using N = BandNews;
  w.form.ShowBandNews({News(N::kFound, 1, 1500.2, kFast), News(N::kFound, 2, 612.8, kNormal),
                       News(N::kText, 1, 1500.2, kFast, "CQ CQ DE DL1ABC DL1ABC "),
                       News(N::kFound, 3, 2210.0, kFast, "", true, true),
                       News(N::kText, 3, 2210.0, kFast, "TEST TEST", true, true),
                       News(N::kGone, 3, 2210, kFast, "", true, true),
                       News(N::kFound, 4, 2700.02, kSlow),
                       News(N::kText, 4, 2700.02, kSlow, "CQ K")});
  now = 165;
  BandNews drifting = News(N::kText, 1, 1500.3, kFast, "PSE K  ");
  drifting.driftSteps = 0.1;  // 8.15 Hz a minute at Fast
  drifting.sure = 0.75;
  w.form.ShowBandNews({drifting, News(N::kText, 2, 612.8, kNormal, "QRL?")});
  now = 172;
  b.Refresh();

  // Sorted by frequency; the gone one greyed; how sure, the time since it
  // was found and since its last text.
  QTreeWidget* list = b.Signals;
  ASSERT_EQ(list->topLevelItemCount(), 4);
  const QStringList want[] = {
      {"612.8", "Normal", "-12 dB", "", "90 %", "1:12", "0:07", "QRL?"},
      {"1500.3", "Fast", "-12 dB", "+8.2", "75 %", "1:12", "0:07",
       "CQ CQ DE DL1ABC DL1ABC PSE K  "},
      {"2210.0", "Fast Turbo LSB", "-12 dB", "", "90 %", "1:12", "1:12", "TEST TEST"},
      {"2700.0", "Slow", "-12 dB", "", "90 %", "1:12", "1:12", "CQ K"}};
  for (int i = 0; i < 4; ++i) {
    QStringList got;
    for (int c = 0; c < TBandForm::kColumns; ++c) got << list->topLevelItem(i)->text(c);
    EXPECT_EQ(got.join('|').toStdString(), want[i].join('|').toStdString());
  }
  EXPECT_NE(list->topLevelItem(2)->foreground(0).color(),
            list->topLevelItem(0)->foreground(0).color());

  // A signal selected shows its whole text.
  list->setCurrentItem(list->topLevelItem(1));
  EXPECT_EQ(b.Text->toPlainText(), "CQ CQ DE DL1ABC DL1ABC PSE K  ");
  w.form.ShowBandNews({News(N::kText, 1, 1500.3, kFast, "DE DL1ABC")});
  EXPECT_EQ(b.Text->toPlainText(), "CQ CQ DE DL1ABC DL1ABC PSE K  DE DL1ABC");
  EXPECT_NE(b.Status->text().indexOf("press Rx"), -1) << b.Status->text().toStdString();
  Spin(50);
  test::SaveShot(test::Grab(&b), "band_window");
  // While a file plays, the status line says what the monitor looks at.
  w.form.PlayFile(QString::fromStdString(SignalWav(d, "n.wav", "", kNormal, 800, -10)));
  b.Refresh();
  EXPECT_EQ(b.Status->text(),
            "Looking for signals between 200 and 3000 Hz in the file. Audio frequencies.");
  w.form.Station().Standby();

  b.close();
  EXPECT_FALSE(w.form.Station().Snapshot().bandMonitor);
  // Opened again, the monitor starts afresh and the list stays.
  w.form.BandActivityAction->trigger();
  EXPECT_TRUE(w.form.Station().Snapshot().bandMonitor);
  EXPECT_EQ(list->topLevelItemCount(), 4);
}

// A double-click puts the station on the signal: centre, speed, Turbo Mode
// and sideband, the decoder left as it was, where the signal was heard: on
// the live input, or in its WAV file played again. The input that runs goes
// on where it is that input and the speed stays; otherwise it starts again
// (and the monitor with it: the row is gone until heard anew).
TEST(BandForm, ADoubleClickReceivesTheSignalWhereItWasHeard) {
  ScratchDir d;
  const std::string wav = SignalWav(d, "f.wav", "CQ CQ DE TEST", kNormal, 800, -10);
  struct Case {
    const char* what;
    bool heardInFile;    // else live
    bool filePlaysThen;  // at the double-click; else standby
    BandNews signal;
    bool fileAfter;  // the file plays afterwards; else live reception
    bool goesOn;     // the reception was not started again
  };
  using N = BandNews;
  const Case cases[] = {
      {"heard live, standby", false, false, News(N::kFound, 1, 1234.56, kFast, "", true, true),
       false, false},
      {"heard live, a file plays", false, true, News(N::kFound, 1, 1010.25, kNormal), false, false},
      {"heard in the file that plays, same speed", true, true, News(N::kFound, 1, 1010.25, kNormal),
       true, true},
      {"heard in the file that plays, another speed", true, true,
       News(N::kFound, 1, 650.5, kFast, "", false, true), true, false},
      {"heard in a file, standby", true, false, News(N::kFound, 1, 1010.25, kNormal), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Window w(d);
    SilentInput input;
    w.form.Station().SetSoundInput(&input);
    w.form.SequenceDecoderAction->trigger();
    w.form.BandActivityAction->trigger();
    if (c.heardInFile) w.form.PlayFile(QString::fromStdString(wav));
    w.form.ShowBandNews({c.signal});
    if (!c.filePlaysThen) w.form.Station().Standby();
    if (c.filePlaysThen && !c.heardInFile) w.form.PlayFile(QString::fromStdString(wav));
    ASSERT_EQ(w.form.Station().Snapshot().wavPlayback, c.filePlaysThen);
    QApplication::processEvents();
    QTreeWidget* list = w.form.BandForm->Signals;
    ASSERT_EQ(list->topLevelItemCount(), 1);
    const QRect at = list->visualItemRect(list->topLevelItem(0));
    // What a double-click delivers: press, release, double-click, release.
    test::Click(list->viewport(), at.center());
    test::Mouse(list->viewport(), QEvent::MouseButtonDblClick, at.center(), Qt::LeftButton,
                Qt::LeftButton);
    test::Mouse(list->viewport(), QEvent::MouseButtonRelease, at.center(), Qt::LeftButton,
                Qt::NoButton);

    const StationSnapshot s = w.form.Station().Snapshot();
    EXPECT_EQ(s.opState, kReceive);
    EXPECT_EQ(s.wavPlayback, c.fileAfter);
    EXPECT_EQ(input.starts, c.fileAfter ? 0 : 1);
    EXPECT_EQ(w.form.BandForm->List().Rows()[0].live, c.goesOn);
    EXPECT_FLOAT_EQ(s.rxCenterHz, static_cast<float>(c.signal.freqHz));
    EXPECT_EQ(s.speedSel, c.signal.speedSel);
    EXPECT_EQ(s.turboDiv, c.signal.turbo ? 2 : 1);
    EXPECT_EQ(s.rxLsb, c.signal.lsb);
    EXPECT_EQ(s.decoder, Decoder::kSequence);
    EXPECT_TRUE(w.form.RxButt->isChecked());
    EXPECT_TRUE((c.signal.speedSel == kFast ? w.form.SpFast : w.form.SpNormal)->isChecked());
    w.form.Station().Standby();
  }
}

// ---- the second look at a WAV file ----

// A Fast signal played at the Normal speed of a fresh start reads next to
// nothing; the window says what the file holds and offers to play it again
// at Fast and the signal's centre, which then reads. Meanwhile the band
// window has read it at its own speed. Cancelled, the survey says nothing.
TEST(PlaybackSurvey, AFileThatReadsNothingIsOfferedAgainAtItsSettings) {
  ScratchDir d;
  const std::string wav = SignalWav(d, "cq.wav", "CQ CQ DE TEST", kFast, 1200, -15);
  Window w(d);
  w.form.show();
  w.form.BandActivityAction->trigger();

  w.form.PlayFile(QString::fromStdString(wav));
  ASSERT_TRUE(w.PlayToEnd());
  ASSERT_TRUE(SpinUntil([&] { return w.form.Survey() != nullptr; }, 2000));
  EXPECT_TRUE(w.form.Survey()->Progress->isVisible());
  w.form.Survey()->Progress->findChild<QPushButton*>()->click();  // Cancel
  ASSERT_TRUE(SpinUntil([&] { return !w.form.Survey()->Running(); }, 30000));
  Spin(50);
  EXPECT_TRUE(w.questions.empty());
  EXPECT_TRUE(w.boxes.empty());

  // The band window read the signal at Fast while the station read Normal.
  const auto& rows = w.form.BandForm->List().Rows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].speedSel, kFast);
  EXPECT_NEAR(rows[0].freqHz, 1200, 2);
  EXPECT_EQ(rows[0].text, "CQ CQ DE TEST");

  w.form.PlayFile(QString::fromStdString(wav));
  ASSERT_TRUE(w.PlayToEnd());
  ASSERT_TRUE(
      SpinUntil([&] { return w.form.Survey() && w.form.Survey()->Progress->isVisible(); }, 2000));
  test::SaveShot(test::Grab(w.form.Survey()->Progress), "playback_survey_progress");
  ASSERT_TRUE(SpinUntil([&] { return !w.questions.empty(); }, 120000));
  ASSERT_EQ(w.questions.size(), 1u);
  const std::string& q = w.questions[0];
  EXPECT_EQ(
      q.rfind("Next to nothing but noise was decoded from cq.wav at Normal, centre 800.00 Hz.", 0),
      0u)
      << q;
  const std::string ask = "Play it again at Fast, centre ";
  const size_t at = q.find(ask);
  ASSERT_NE(at, std::string::npos) << q;
  const double centre = std::atof(q.c_str() + at + ask.size());
  EXPECT_NEAR(centre, 1200, 5) << q;
  EXPECT_EQ(q.substr(q.size() - 4), " Hz?") << q;

  // Yes: the file plays again at those settings and its text comes out.
  ASSERT_TRUE(w.PlayToEnd());
  const StationSnapshot s = w.form.Station().Snapshot();
  EXPECT_EQ(s.speedSel, kFast);
  EXPECT_NEAR(s.rxCenterHz, centre, 0.01);
  EXPECT_NE(w.Rows().find("CQ CQ DE TEST"), std::string::npos) << w.Rows();
  Spin(300);
  EXPECT_EQ(w.questions.size(), 1u);
  EXPECT_TRUE(w.boxes.empty());
}

// What the window says for each kind of survey result; it offers to play
// again only where that would read more.
TEST(PlaybackSurvey, AdviceOffersOnlyWhatReadsMore) {
  StationSnapshot used;
  used.speedSel = kFast;
  used.rxCenterHz = 1200;
  used.speed.binWidthHz = 0.673f;
  struct Case {
    const char* what;
    FileSurvey survey;
    bool squelch;
    bool offer, squelchOff, sequence;
    const char* says;
  };
  FileSurvey none;
  none.read = true;
  none.signal.levelDb = 3.1;
  FileSurvey weak = none;
  weak.signal.found = true;
  weak.signal.peakHz = 1200.3;
  weak.signal.snr2500Db = -31;
  FileSurvey bandOnly = none;
  bandOnly.heard = true;
  bandOnly.speedSel = kNormal;
  bandOnly.turbo = true;
  bandOnly.lsb = true;
  bandOnly.centerHz = 1200.3f;
  bandOnly.snrDb = -24;
  FileSurvey other = bandOnly;
  other.decodes = true;
  other.chars = 9;
  FileSurvey same = other;
  same.speedSel = kFast;
  same.turbo = same.lsb = false;
  FileSurvey sequence = same;
  sequence.sequenceOnly = true;
  const Case cases[] = {
      {"no signal", none, false, false, false, false,
       "No narrow-band signal stands above the noise in it (the strongest is 3.1 dB above it)."},
      {"a signal of another mode", weak, false, false, false, false,
       "at 1200.30 Hz, about -31 dB SNR, does not read at any speed, with or without Turbo "
       "Mode, on either sideband"},
      {"only on the band monitor", bandOnly, false, false, false, false,
       "about -24 dB SNR, at Normal, Turbo Mode, Rx LSB, centre 1200.30 Hz, that only the band "
       "monitor reads"},
      {"other settings", other, true, true, false, false,
       "Play it again at Normal, Turbo Mode, Rx LSB, centre 1200.30 Hz?"},
      {"these settings, past the squelch", same, true, true, true, false,
       "Play it again with the Squelch off?"},
      {"these settings, the sequence decoder", sequence, false, true, false, true,
       "Play it again with the Sequence Decoder?"},
      {"these settings, as played", same, false, false, false, false,
       "reads at these settings (9 characters)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    used.squelch = c.squelch;
    const SurveyAdvice a = AdviceFor(c.survey, "f.wav", used, true);
    EXPECT_EQ(a.offer, c.offer);
    EXPECT_EQ(a.squelchOff, c.squelchOff);
    EXPECT_EQ(a.sequence, c.sequence);
    EXPECT_TRUE(a.text.startsWith("Nothing was decoded from f.wav at Fast, centre 1200.00 Hz.\n\n"))
        << a.text.toStdString();
    EXPECT_TRUE(a.text.contains(c.says)) << a.text.toStdString();
  }
}

}  // namespace
}  // namespace zerun
