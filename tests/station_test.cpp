// The station controller driving the real threads: playback of WAV and
// recording files, stops and restarts, speeds, recording set-up, retuning.
#include <gtest/gtest.h>

#include <thread>

#include "core/window_thread.h"
#include "test_support.h"
#include "tx/tone_encoder.h"
#include "ui/station/station_controller.h"

namespace zerun {
namespace {

using test::ReadFile;
using test::RecorderView;
using test::ScratchDir;
using test::WriteFile;

// A sound input that starts and stops without a device.
class FakeSoundInput : public SoundInput {
 public:
  bool StartSoundInput() override {
    ++starts;
    return ok;
  }
  void StopSoundInput() override { ++stops; }
  void SetLostHandler(SoundLostHandler handler) override { lost = std::move(handler); }
  bool ok = true;
  int starts = 0, stops = 0;
  SoundLostHandler lost;
};

struct Station {
  explicit Station(const ScratchDir& d) : station(window, view, StationOptions{d / "Zerun.log"}) {}
  // Plays a file to its end, as the window thread's loop does.
  void PlayToEnd() {
    window.RunUntil([&] {
      station.AppIdle();
      return !station.Receiving();
    });
  }
  WindowThread window;
  RecorderView view;
  StationController station;
};

std::vector<int16_t> Signal(const std::string& text, int speed) {
  std::string error;
  AudioOptions opt;
  opt.speedSel = speed;
  return SynthesizeTones(ToneSequence(*TransmitText(text, &error), false, 2), opt).samples;
}

TEST(Station, StartsInStandbyAtNormalSpeed) {
  ScratchDir d;
  Station s(d);
  const StationSnapshot st = s.station.Snapshot();
  EXPECT_EQ(st.opState, kStandby);
  EXPECT_EQ(st.txPort, kCom1);
  EXPECT_EQ(st.speedSel, kNormal);
  EXPECT_EQ(st.speed.decimFactor, 256);
  EXPECT_EQ(st.speed.blockLen, 1024);
  EXPECT_EQ(st.speed.decimBlockLen, 4);
  EXPECT_EQ(st.speed.peakHistLen, 128);
  EXPECT_FLOAT_EQ(st.speed.binWidthHz, 0.0841140747f);
  EXPECT_FLOAT_EQ(st.speed.symbolTime, 11.888617f);
  EXPECT_NEAR(st.displayLowHz, 789.2334f, 1e-4);
  EXPECT_EQ(st.displayLowBin, 9383);
  EXPECT_FALSE(s.view.waterfallShown);
  EXPECT_FALSE(s.station.Failed());
}

TEST(Station, WavPlaybackDrawsOneLinePerWholeBlockAndEndsInStandby) {
  ScratchDir d;
  Station s(d);
  WriteFile(d / "in.wav", test::WavBytes(std::vector<int16_t>(7 * 1024 + 100, 5)));
  s.station.WavFileOpenAccept(d / "in.wav");
  EXPECT_EQ(s.station.Snapshot().opState, kReceive);
  EXPECT_TRUE(s.view.waterfallShown);
  EXPECT_EQ(s.view.range, "Displayed range :  789.23  -   810.77 Hz");
  s.PlayToEnd();
  EXPECT_EQ(s.view.lines, 7);
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
  EXPECT_EQ(s.view.opButton, kStandby);
  EXPECT_FALSE(s.view.waterfallShown);
  EXPECT_EQ(s.view.range, "");
  EXPECT_EQ(s.view.level, 0);
  EXPECT_FALSE(s.station.Snapshot().wavPlayback);
}

TEST(Station, ARefusedWavFileLeavesTheStationAsItWas) {
  ScratchDir d;
  Station s(d);
  WriteFile(d / "bad.wav", "RIFF but not much else");
  s.station.WavFileOpenAccept(d / "bad.wav");
  ASSERT_EQ(s.view.warnings.size(), 1u);
  EXPECT_EQ(s.view.warnings[0], d / "bad.wav" + " : File in unsupported format");
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
}

TEST(Station, DecodesAWavFileAndItsRecordingAlike) {
  ScratchDir d;
  const std::string text = "CQ DE TEST";
  WriteFile(d / "cq.wav", test::WavBytes(Signal(text, kFast)));

  Station live(d);
  live.station.SpFastClick();
  ASSERT_TRUE(live.station.BeginWavPlayback(d / "cq.wav"));
  live.station.SetupZerSaveAccept(d / "cq");  // gets ".zer"
  live.station.ZerRecLedClick();
  EXPECT_TRUE(live.view.zerLed);
  live.station.StartPlayback();
  live.PlayToEnd();
  live.station.Quit();
  EXPECT_EQ(live.view.Text(), text);
  const int lines = live.view.lines;
  EXPECT_EQ(ReadFile(d / "cq.zer").size(), 68u + 256u * static_cast<unsigned>(lines));

  Station played(d);
  played.station.SpFastClick();
  played.station.ZerFileOpenAccept(d / "cq.zer");
  EXPECT_EQ(played.view.inArea.rfind("Recorded on ", 0), 0u);
  played.PlayToEnd();
  EXPECT_EQ(played.view.Text(), text);
  EXPECT_EQ(played.view.inArea, "");
  // The same lines, and one more drawn on the unchanged ring when the file ends.
  ASSERT_EQ(played.view.lines, lines + 1);
  for (int i = 0; i < lines; ++i) EXPECT_EQ(played.view.topRows[i], live.view.topRows[i]) << i;
}

TEST(Station, ARecordingOfOnlyAHeaderEndsAtOnce) {
  ScratchDir d;
  Station s(d);
  WriteFile(d / "only.zer", ZerHeaderText(500, 11025, 256));
  s.station.ZerFileOpenAccept(d / "only.zer");
  s.PlayToEnd();
  EXPECT_EQ(s.view.lines, 1);
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
  EXPECT_EQ(s.station.Snapshot().zerFileName, "");
  // A file that is not a recording is refused without a word.
  WriteFile(d / "not.zer", "hello");
  s.station.ZerFileOpenAccept(d / "not.zer");
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
  EXPECT_TRUE(s.view.warnings.empty());
}

TEST(Station, StopsAndRestartsWithoutLosingOrHanging) {
  ScratchDir d;
  Station s(d);
  s.station.SpFastClick();
  WriteFile(d / "long.wav", test::WavBytes(std::vector<int16_t>(400 * 512, 100)));
  for (int i = 0; i < 1000; ++i) {
    s.station.WavFileOpenAccept(d / "long.wav");
    ASSERT_EQ(s.station.Snapshot().opState, kReceive);
    if (i % 3 == 0) s.window.ProcessPending();
    s.station.PauseButtClick();
    ASSERT_EQ(s.station.Snapshot().opState, kStandby);
  }
  // Every buffer came back: a whole playback still runs to its end.
  s.station.WavFileOpenAccept(d / "long.wav");
  const int before = s.view.lines;
  s.PlayToEnd();
  EXPECT_EQ(s.view.lines - before, 400);
}

TEST(Station, ASpeedChangeEndsPlaybackAndReturnsToLiveReceive) {
  ScratchDir d;
  Station s(d);
  FakeSoundInput input;
  s.station.SetSoundInput(&input);
  WriteFile(d / "long.wav", test::WavBytes(std::vector<int16_t>(200 * 1024, 100)));
  s.station.WavFileOpenAccept(d / "long.wav");
  s.station.SpFastClick();
  EXPECT_EQ(s.station.Snapshot().opState, kReceive);
  EXPECT_FALSE(s.station.Snapshot().wavPlayback);
  EXPECT_EQ(input.starts, 1);
  EXPECT_EQ(s.station.Snapshot().speed.blockLen, 512);
  s.station.TModeClick(true);
  EXPECT_EQ(s.station.Snapshot().speed.peakHistLen, 16);
  EXPECT_EQ(s.view.speedTag, "ZFT");
  EXPECT_EQ(input.starts, 2);
  EXPECT_EQ(input.stops, 1);
  s.station.RxButtClick();  // already receiving: nothing
  EXPECT_EQ(input.starts, 2);
  s.station.PauseButtClick();
  EXPECT_EQ(input.stops, 2);
  // In standby a speed change starts nothing.
  s.station.SpSlowClick();
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
  EXPECT_EQ(input.starts, 2);
}

// A live input whose device or sound server goes away: one message, then
// standby; news that arrives after the station has moved on changes nothing.
TEST(Station, AnInputThatLosesItsDeviceBringsTheStationToStandby) {
  ScratchDir d;
  Station s(d);
  FakeSoundInput input;
  s.station.SetSoundInput(&input);
  ASSERT_TRUE(input.lost);
  s.station.RxButtClick();
  ASSERT_EQ(s.station.Snapshot().opState, kReceive);
  // From the back end's own thread, twice over.
  std::thread([&] {
    input.lost("the sound server has gone away");
    input.lost("the sound server has gone away");
  }).join();
  s.window.RunUntil([&] { return !s.station.Receiving(); },
                    std::chrono::steady_clock::now() + std::chrono::seconds(10));
  s.window.ProcessPending();
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
  EXPECT_EQ(input.stops, 1);
  EXPECT_EQ(s.view.warnings,
            (std::vector<std::string>{"Audio input error: the sound server has gone away"}));
  EXPECT_FALSE(s.view.closed);

  // Lost during one run, delivered after a stop and a new start: ignored.
  s.view.warnings.clear();
  s.station.RxButtClick();
  std::thread([&] { input.lost("late news"); }).join();
  s.station.PauseButtClick();
  s.station.RxButtClick();
  s.window.ProcessPending();
  EXPECT_EQ(s.station.Snapshot().opState, kReceive);
  EXPECT_TRUE(s.view.warnings.empty());
  s.station.PauseButtClick();
}

TEST(Station, NoSoundInputClosesTheWindow) {
  ScratchDir d;
  Station s(d);
  FakeSoundInput input;
  input.ok = false;
  s.station.SetSoundInput(&input);
  s.station.RxButtClick();
  EXPECT_TRUE(s.view.closed);
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
}

TEST(Station, RecordingSetUpForcesTheExtensionAndReportsFailures) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (Case c : {Case{"/a/b/rec", "/a/b/rec.zer"}, Case{"/a/b/rec.dat", "/a/b/rec.zer"},
                 Case{"/a/my.dir/rec", "/a/my.dir/rec.zer"}, Case{"rec.x.y", "rec.x.zer"},
                 Case{"/home/u/.hidden/rec", "/home/u/.hidden/rec.zer"}}) {
    EXPECT_EQ(ForceExtension(c.in, ".zer"), c.out);
  }
  ScratchDir d;
  Station s(d);
  s.station.SetupZerSaveAccept(d / "no-such-folder/rec");
  ASSERT_EQ(s.view.warnings.size(), 1u);
  EXPECT_EQ(s.view.warnings[0], "Unable to open " + d / "no-such-folder/rec.zer" + " for writing");
  EXPECT_EQ(s.station.Snapshot().zerFileName, "");
  EXPECT_FALSE(s.station.Snapshot().zerRecording);
  s.station.SetupWavSaveAccept(d / "no-such-folder/rec");
  EXPECT_EQ(s.view.warnings.back(),
            "Unable to open " + d / "no-such-folder/rec.wav" + " for writing");
}

TEST(Station, RecordingLedsAskForAFileAndToggle) {
  ScratchDir d;
  Station s(d);
  s.station.WavRecLedClick();  // dialog cancelled: nothing
  EXPECT_FALSE(s.station.Snapshot().wavRecording);
  s.view.answers = {d / "first"};
  s.station.WavRecLedClick();
  EXPECT_EQ(s.view.asked.size(), 2u);
  EXPECT_TRUE(s.station.Snapshot().wavRecording);
  EXPECT_TRUE(s.view.wavLed);
  EXPECT_EQ(s.station.Snapshot().wavFileName, d / "first.wav");
  s.station.WavRecLedClick();  // stops; the file stays open
  EXPECT_FALSE(s.station.Snapshot().wavRecording);
  EXPECT_EQ(s.station.Snapshot().wavFileName, d / "first.wav");
  s.station.WavRecLedClick();
  // A new set-up while recording closes the old file and goes on in the new one.
  s.station.SetupWavSaveAccept(d / "second.wav");
  EXPECT_TRUE(s.station.Snapshot().wavRecording);
  EXPECT_EQ(s.station.Snapshot().wavFileName, d / "second.wav");
  EXPECT_EQ(ReadFile(d / "first.wav").size(), 44u);
}

TEST(Station, AClickOnTheWaterfallRetunesOnlyWhileReceivingLive) {
  ScratchDir d;
  Station s(d);
  s.station.WFallMouseDown(0);  // standby: nothing
  EXPECT_FLOAT_EQ(s.station.Snapshot().rxCenterHz, 800.0f);
  WriteFile(d / "long.wav", test::WavBytes(std::vector<int16_t>(40 * 1024, 100)));
  ASSERT_TRUE(s.station.BeginWavPlayback(d / "long.wav"));
  s.station.SetupZerSaveAccept(d / "rec.zer");
  s.station.ZerRecLedClick();
  s.station.StartPlayback();
  s.window.RunUntil([&] { return s.view.lines >= 5; });
  const float lowBefore = s.station.Snapshot().displayLowHz;
  s.station.WFallMouseDown(0);
  const StationSnapshot after = s.station.Snapshot();
  EXPECT_NEAR(after.rxCenterHz, 789.2334f, 1e-4);
  EXPECT_EQ(s.view.range, after.rangeText);
  s.PlayToEnd();
  WriteFile(d / "only.zer", ZerHeaderText(500, 11025, 256) + std::string(64 * 50, '\0'));
  s.station.ZerFileOpenAccept(d / "only.zer");
  const float before = s.station.Snapshot().rxCenterHz;
  s.station.WFallMouseDown(200);
  EXPECT_EQ(s.station.Snapshot().rxCenterHz, before);
  s.PlayToEnd();
  // Playing a file closed the recording. It went on after the retune in a
  // new segment whose header carries the new range.
  const std::string rec = ReadFile(d / "rec.zer");
  const size_t second = rec.find("ZerData ", 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(rec.find("ZerData ", second + 1), std::string::npos);
  EXPECT_NEAR(std::stod(rec.substr(36, 16)), lowBefore, 1e-3);
  EXPECT_NEAR(std::stod(rec.substr(second + 36, 16)), after.displayLowHz, 1e-3);
}

TEST(Station, TheStopOfReceptionEndsACapture) {
  ScratchDir d;
  Station s(d);
  s.station.SetTriggerText("cq");
  s.station.SpFastClick();
  WriteFile(d / "cq.wav", test::WavBytes(Signal("CQ AB", kFast)));
  s.station.WavFileOpenAccept(d / "cq.wav");
  s.PlayToEnd();
  const StationSnapshot after = s.station.Snapshot();
  EXPECT_EQ(after.triggerText, "CQ");
  EXPECT_FALSE(after.capturing);
  EXPECT_EQ(after.triggerMatchPos, 0);
  EXPECT_FALSE(s.view.captureShown);
  EXPECT_FALSE(after.captureLogOpen);
  const std::string log = ReadFile(d / "Zerun.log");
  EXPECT_NE(log.find("by CQ\n\nCQ AB"), std::string::npos) << log;
}

}  // namespace
}  // namespace zerun
