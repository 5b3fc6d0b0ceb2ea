// The station controller driving the real threads: playback of WAV and
// recording files, stops and restarts, speeds, recording set-up, retuning.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "core/window_thread.h"
#include "io/sound_input.h"
#include "io/wav_file.h"
#include "io/zer_file.h"
#include "rx/rx_chain.h"
#include "station/station_controller.h"
#include "test_support.h"
#include "tx/tone_encoder.h"

namespace zerun {
namespace {

using test::ReadFile;
using test::RecorderView;
using test::ScratchDir;
using test::WriteFile;

// A sound input that starts and stops without a device.
class FakeSoundInput : public SoundInput {
 public:
  // Counts every attempt, refused ones included, and writes the error only when the start is
  // refused.
  bool StartSoundInput(SoundError* error) override {
    ++starts;
    if (!ok) *error = SoundError{"", "No SoundCard driver!"};
    return ok;
  }
  void StopSoundInput() override { ++stops; }
  // Keeps the station's handler instead of calling it, so that a test can report a lost device at
  // a moment and from a thread of its choosing.
  void SetLostHandler(SoundLostHandler handler) override { lost = std::move(handler); }
  bool ok = true;
  int starts = 0, stops = 0;
  SoundLostHandler lost;
};

// Members are built in the order of their declaration and destroyed in reverse. The station is
// handed the window thread and the view, so both must stay declared before it to exist for its
// whole life.
struct Station {
  explicit Station(const ScratchDir& d) : station(window, view, StationOptions{d / "Zerun.log"}) {}
  // Plays a file to its end, as the window thread's loop does; false (the
  // playback stopped) when it has not ended within two minutes.
  [[nodiscard]] bool PlayToEnd() {
    // The test's thread acts as the window thread here. The end of a file is noticed only when
    // EndFinishedPlayback is called, so the condition calls it on each check before asking whether
    // reception goes on.
    const bool ended = window.RunUntil(
        [&] {
          station.EndFinishedPlayback();
          return !station.Receiving();
        },
        std::chrono::steady_clock::now() + std::chrono::minutes(2));
    // A playback that overran the limit is stopped here, so that the test fails without leaving
    // the station receiving.
    if (!ended) station.Standby();
    return ended;
  }
  WindowThread window;
  RecorderView view;
  StationController station;
};

// Turns a text into audio samples by way of its symbols and its tone sequence. The text must be
// one that TransmitText accepts, because its result is dereferenced at once and the error is not
// looked at.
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
  // The values hang together: a block of 1024 samples decimated by 256 leaves 4, and 128 blocks of
  // 1024 are 131072 samples. At 11025 samples a second those last 11.8886 s, the symbol time, and
  // the inverse of that is the bin width, 0.0841 Hz.
  EXPECT_EQ(st.speed.decimFactor, 256);
  EXPECT_EQ(st.speed.blockLen, 1024);
  EXPECT_EQ(st.speed.decimBlockLen, 4);
  EXPECT_EQ(st.speed.peakHistLen, 128);
  EXPECT_FLOAT_EQ(st.speed.binWidthHz, 0.0841140747f);
  EXPECT_FLOAT_EQ(st.speed.symbolTime, 11.888617f);
  // The low edge lies 128 bins of 0.0841 Hz, or 10.77 Hz, below the 800 Hz centre. Divided by the
  // bin width it gives 9382.9, so the bin below is the nearest one, 9383, and not the truncated
  // 9382.
  EXPECT_NEAR(st.displayLowHz, 789.2334f, 1e-4);
  EXPECT_EQ(st.displayLowBin, 9383);
  EXPECT_FALSE(s.view.waterfallShown);
  EXPECT_FALSE(s.station.Failed());
}

TEST(Station, WavPlaybackDrawsOneLinePerWholeBlockAndEndsInStandby) {
  ScratchDir d;
  Station s(d);
  // Seven whole blocks and 100 samples over. The short remainder must not draw an eighth line.
  WriteFile(d / "in.wav", test::WavBytes(std::vector<int16_t>(7 * 1024 + 100, 5)));
  s.station.PlayFile(d / "in.wav");
  EXPECT_EQ(s.station.Snapshot().opState, kReceive);
  EXPECT_TRUE(s.view.waterfallShown);
  EXPECT_EQ(s.view.range, "Displayed range :  789.23  -   810.77 Hz");
  ASSERT_TRUE(s.PlayToEnd());
  EXPECT_EQ(s.view.lines, 7);
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
  EXPECT_EQ(s.view.opButton, kStandby);
  EXPECT_FALSE(s.view.waterfallShown);
  // The end of playback must also undo what its start put on the view: range text, waterfall and
  // level all go back to their idle values.
  EXPECT_EQ(s.view.range, "");
  EXPECT_EQ(s.view.level, 0);
  EXPECT_FALSE(s.station.Snapshot().wavPlayback);
}

// One way to read a file: the receive chain fed in a plain loop reads what
// the station's playback reads on its threads and on the caller's thread
// (as decode plays a file), character for character and row for row, with
// each decoder that reads the speed.
TEST(Station, AChainReplayedInALoopReadsWhatPlaybackReads) {
  ScratchDir d;
  const std::string text = "CQ DE ZR1Q <K>";
  std::vector<int16_t> samples = Signal(text, kFast);
  // The seed is fixed, so each run of the test meets the same noise.
  uint64_t noise = 5;
  for (int16_t& x : samples) {  // a little noise, so that the decoders have work
    // A linear congruential step on an unsigned 64-bit value, where overflow wraps by definition.
    noise = noise * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the top six bits, 0 to 63, so the amount added runs from -32 to 31.
    x = static_cast<int16_t>(x + static_cast<int>(noise >> 58) - 32);
  }
  WriteFile(d / "cq.wav", test::WavBytes(samples));
  for (Decoder decoder : {Decoder::kNative, Decoder::kSequence}) {
    SCOPED_TRACE(static_cast<int>(decoder));
    // The chain alone, as the file survey replays it.
    const SpeedParams speed = Derive(kFast, false);
    // The state works out the display edge and its bin from the speed. The bare chain must get the
    // same two values as the station has, or its waterfall rows could not be compared byte for
    // byte.
    StationState st;
    st.SpeedSel = kFast;
    st.SetSpeedParameters();
    RxChain chain(std::make_shared<Nco>(std::make_shared<CosTable>()));
    chain.Configure(speed);
    chain.SetMixHz(st.DisplayLowHz);
    chain.SetDisplayLowBin(st.DisplayLowBin);
    chain.SelectDecoder(decoder);
    chain.Restart(false);
    DecodedText replay;
    std::vector<std::array<uint8_t, kWaterfallWidth>> rows;
    WavReader reader;
    std::string error;
    ASSERT_EQ(reader.WavOpenRead(d / "cq.wav", &error), 0) << error;
    std::vector<int16_t> block(speed.blockLen);
    // ReadBlock ends the loop when it has no further block to give. The output is held by
    // reference, so its edit is applied and its row copied before the next call of Work.
    while (reader.ReadBlock(block.data(), speed.blockLen)) {
      const RxOutput& out = chain.Work(block.data());
      if (out.edited) replay.Apply(out.edit);
      rows.push_back(out.line);
    }
    // Flush can still bring out text after the last block, but no row is taken from it, so the
    // number of rows stays the number of blocks read.
    const RxOutput& last = chain.Flush();
    if (last.edited) replay.Apply(last.edit);
    replay.Settle();
    // The replay is checked against the text that was sent first. Otherwise the comparison below
    // would also pass if both ways misread the signal alike.
    EXPECT_EQ(replay.Text(), text);

    for (auto threads : {StationController::PlaybackThreads::kWorkers,
                         StationController::PlaybackThreads::kCaller}) {
      Station s(d);
      // The speed has to be set before the playback begins, because a change of speed ends a
      // playback.
      s.station.SetSpeed(kFast);
      s.station.SelectDecoder(decoder);
      ASSERT_TRUE(s.station.BeginPlayback(d / "cq.wav", threads));
      if (threads == StationController::PlaybackThreads::kCaller) {
        // Plays the whole file before it returns and leaves the station in standby, so this way
        // needs no PlayToEnd.
        s.station.RunPlayback();
        EXPECT_EQ(s.station.Snapshot().opState, kStandby);
      } else {
        s.station.StartPlayback();
        ASSERT_TRUE(s.PlayToEnd());
      }
      EXPECT_EQ(s.view.Text(), replay.Text());
      // The count is asserted before the rows are compared, since the loop below indexes the
      // view's rows by the replay's row numbers.
      ASSERT_EQ(s.view.lines, static_cast<int>(rows.size()));
      EXPECT_EQ(s.station.Snapshot().blocksCompleted, rows.size());
      for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_TRUE(std::equal(rows[i].begin(), rows[i].end(), s.view.topRows[i].begin()))
            << "row " << i;
      }
    }
  }
}

// A refused file costs one warning that names it, and the station does not leave standby.
TEST(Station, ARefusedWavFileLeavesTheStationAsItWas) {
  ScratchDir d;
  Station s(d);
  // These 22 bytes start with the right tag but are shorter than a 44-byte WAV header.
  WriteFile(d / "bad.wav", "RIFF but not much else");
  s.station.PlayFile(d / "bad.wav");
  ASSERT_EQ(s.view.warnings.size(), 1u);
  // The / operator binds tighter than +, so the path is joined first and the message is appended
  // to it.
  EXPECT_EQ(s.view.warnings[0], d / "bad.wav" + " : File in unsupported format");
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
}

// Plays a WAV file while recording it, then plays the recording in a second station. Text and
// waterfall rows of both must agree.
TEST(Station, DecodesAWavFileAndItsRecordingAlike) {
  ScratchDir d;
  const std::string text = "CQ DE TEST";
  WriteFile(d / "cq.wav", test::WavBytes(Signal(text, kFast)));

  Station live(d);
  live.station.SetSpeed(kFast);
  // BeginPlayback opens the file without running it. The recording is switched on in the gap
  // before StartPlayback, so it holds every block from the first.
  ASSERT_TRUE(live.station.BeginPlayback(d / "cq.wav"));
  live.station.SetupRecording(RecordingKind::kZer, d / "cq");  // gets ".zer"
  live.station.SetRecording(RecordingKind::kZer, true);
  EXPECT_TRUE(live.view.zerLed);
  live.station.StartPlayback();
  ASSERT_TRUE(live.PlayToEnd());
  live.station.Quit();
  EXPECT_EQ(live.view.Text(), text);
  const int lines = live.view.lines;
  // A recording is a 68-byte header and 256 bytes for each line at this speed, so ten lines would
  // make 2628 bytes.
  EXPECT_EQ(ReadFile(d / "cq.zer").size(), 68u + 256u * static_cast<unsigned>(lines));

  Station played(d);
  played.station.SetSpeed(kFast);
  played.station.PlayFile(d / "cq.zer");
  // A result of 0 from rfind with position 0 means that the text starts with the prefix. The date
  // that follows it differs from run to run and is not checked.
  EXPECT_EQ(played.view.inArea.rfind("Recorded on ", 0), 0u);
  ASSERT_TRUE(played.PlayToEnd());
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
  s.station.PlayFile(d / "only.zer");
  ASSERT_TRUE(s.PlayToEnd());
  // With no data after the header, the only line is the one drawn when a recording ends.
  EXPECT_EQ(s.view.lines, 1);
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
  EXPECT_EQ(s.station.Snapshot().zerFileName, "");
  // A file that is not a recording, whatever its name, is tried as a WAV
  // file, which says why it cannot play.
  WriteFile(d / "not.zer", "hello");
  EXPECT_FALSE(s.station.PlayFile(d / "not.zer"));
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
  ASSERT_EQ(s.view.warnings.size(), 1u);
  EXPECT_NE(s.view.warnings[0].find("not.zer"), std::string::npos) << s.view.warnings[0];
}

// Stops a playback a thousand times soon after its start, then checks that a full one still works.
// A buffer lost or a thread left waiting in any round would show up as a hang or a wrong line
// count.
TEST(Station, StopsAndRestartsWithoutLosingOrHanging) {
  ScratchDir d;
  Station s(d);
  s.station.SetSpeed(kFast);
  WriteFile(d / "long.wav", test::WavBytes(std::vector<int16_t>(400 * 512, 100)));
  for (int i = 0; i < 1000; ++i) {
    s.station.PlayFile(d / "long.wav");
    ASSERT_EQ(s.station.Snapshot().opState, kReceive);
    // One round in three handles the waiting window work before the stop, and the others stop with
    // it still queued, so both orders are exercised.
    if (i % 3 == 0) s.window.ProcessPending();
    s.station.Standby();
    ASSERT_EQ(s.station.Snapshot().opState, kStandby);
  }
  // Every buffer came back: a whole playback still runs to its end.
  s.station.PlayFile(d / "long.wav");
  // The interrupted rounds may have drawn lines already, so only the growth is counted. The file
  // holds 400 blocks of 512 samples. A leftover line from an earlier round would push the growth
  // above 400.
  const int before = s.view.lines;
  ASSERT_TRUE(s.PlayToEnd());
  EXPECT_EQ(s.view.lines - before, 400);
}

TEST(Station, ASpeedChangeEndsPlaybackAndReturnsToLiveReceive) {
  ScratchDir d;
  Station s(d);
  FakeSoundInput input;
  s.station.SetSoundInput(&input);
  WriteFile(d / "long.wav", test::WavBytes(std::vector<int16_t>(200 * 1024, 100)));
  s.station.PlayFile(d / "long.wav");
  s.station.SetSpeed(kFast);
  EXPECT_EQ(s.station.Snapshot().opState, kReceive);
  EXPECT_FALSE(s.station.Snapshot().wavPlayback);
  // The count of one shows that playing the file did not start the sound input. Only the return to
  // live receive did.
  EXPECT_EQ(input.starts, 1);
  EXPECT_EQ(s.station.Snapshot().speed.blockLen, 512);
  s.station.SetTurbo(true);
  // A Fast symbol is 16384 samples, or 32 blocks of 512. Turbo halves it to 16 blocks.
  EXPECT_EQ(s.station.Snapshot().speed.peakHistLen, 16);
  EXPECT_EQ(s.view.speedTag, "ZFT");
  // A change of setting during live receive stops the input and starts it again, so both counters
  // go up by one.
  EXPECT_EQ(input.starts, 2);
  EXPECT_EQ(input.stops, 1);
  s.station.StartReceive();  // already receiving: nothing
  EXPECT_EQ(input.starts, 2);
  s.station.Standby();
  EXPECT_EQ(input.stops, 2);
  // In standby a speed change starts nothing.
  s.station.SetSpeed(kSlow);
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
  // The handler is installed together with the input, before the first start, so a loss can be
  // reported from the beginning of a run.
  ASSERT_TRUE(input.lost);
  s.station.StartReceive();
  ASSERT_EQ(s.station.Snapshot().opState, kReceive);
  // From the back end's own thread, twice over.
  std::thread([&] {
    input.lost("the sound server has gone away");
    input.lost("the sound server has gone away");
  }).join();
  s.window.RunUntil([&] { return !s.station.Receiving(); },
                    std::chrono::steady_clock::now() + std::chrono::seconds(10));
  // Handles whatever is still queued, so that the second report has had its chance to add a
  // warning before the warnings are compared.
  s.window.ProcessPending();
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
  EXPECT_EQ(input.stops, 1);
  EXPECT_EQ(s.view.warnings,
            (std::vector<std::string>{"Audio input error: the sound server has gone away"}));
  EXPECT_FALSE(s.view.closed);

  // Lost during one run, delivered after a stop and a new start: ignored.
  s.view.warnings.clear();
  s.station.StartReceive();
  // The report is made during this run but waits in the window's queue until ProcessPending. By
  // then a new run has begun, and being in receive is not enough to make the old report count.
  std::thread([&] { input.lost("late news"); }).join();
  s.station.Standby();
  s.station.StartReceive();
  s.window.ProcessPending();
  EXPECT_EQ(s.station.Snapshot().opState, kReceive);
  EXPECT_TRUE(s.view.warnings.empty());
  s.station.Standby();
}

// An input that refuses to start closes the window and leaves the station in standby, whereas one
// lost while running only brings standby.
TEST(Station, NoSoundInputClosesTheWindow) {
  ScratchDir d;
  Station s(d);
  FakeSoundInput input;
  input.ok = false;
  s.station.SetSoundInput(&input);
  s.station.StartReceive();
  EXPECT_TRUE(s.view.closed);
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
}

TEST(Station, RecordingSetUpForcesTheExtensionAndReportsFailures) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only a dot after the last slash starts an extension, so my.dir and .hidden stay whole. Only
  // the last extension is replaced: rec.x.y becomes rec.x.zer.
  for (Case c : {Case{"/a/b/rec", "/a/b/rec.zer"}, Case{"/a/b/rec.dat", "/a/b/rec.zer"},
                 Case{"/a/my.dir/rec", "/a/my.dir/rec.zer"}, Case{"rec.x.y", "rec.x.zer"},
                 Case{"/home/u/.hidden/rec", "/home/u/.hidden/rec.zer"}}) {
    EXPECT_EQ(ForceExtension(c.in, ".zer"), c.out);
  }
  ScratchDir d;
  Station s(d);
  s.station.SetupRecording(RecordingKind::kZer, d / "no-such-folder/rec");
  ASSERT_EQ(s.view.warnings.size(), 1u);
  EXPECT_EQ(s.view.warnings[0], "Unable to open " + d / "no-such-folder/rec.zer" +
                                    " for writing: No such file or directory");
  // A set-up that fails leaves no file name behind, so a later switch to record has nothing to
  // write to.
  EXPECT_EQ(s.station.Snapshot().zerFileName, "");
  EXPECT_FALSE(s.station.Snapshot().zerRecording);
  s.station.SetupRecording(RecordingKind::kWav, d / "no-such-folder/rec");
  EXPECT_EQ(s.view.warnings.back(), "Unable to open " + d / "no-such-folder/rec.wav" +
                                        " for writing: No such file or directory");
  // The command line's names are kept as given.
  s.station.SetupRecording(RecordingKind::kZer, d / "rec.wav",
                           StationController::RecordingName::kAsGiven);
  // The .wav ending stays although the recording is of the other kind, because a name taken as
  // given skips ForceExtension.
  EXPECT_EQ(s.station.Snapshot().zerFileName, d / "rec.wav");
}

TEST(Station, RecordingNeedsAFileAndGoesOnIntoANewOne) {
  ScratchDir d;
  Station s(d);
  s.station.SetRecording(RecordingKind::kWav, true);  // no file set up: nothing
  EXPECT_FALSE(s.station.Snapshot().wavRecording);
  EXPECT_FALSE(s.view.wavLed);
  s.station.SetupRecording(RecordingKind::kWav, d / "first");
  s.station.SetRecording(RecordingKind::kWav, true);
  EXPECT_TRUE(s.station.Snapshot().wavRecording);
  EXPECT_TRUE(s.view.wavLed);
  EXPECT_EQ(s.station.Snapshot().wavFileName, d / "first.wav");
  s.station.SetRecording(RecordingKind::kWav, false);  // stops; the file stays open
  EXPECT_FALSE(s.station.Snapshot().wavRecording);
  EXPECT_EQ(s.station.Snapshot().wavFileName, d / "first.wav");
  s.station.SetRecording(RecordingKind::kWav, true);
  // A new set-up while recording closes the old file and goes on in the new one.
  s.station.SetupRecording(RecordingKind::kWav, d / "second.wav");
  EXPECT_TRUE(s.station.Snapshot().wavRecording);
  EXPECT_EQ(s.station.Snapshot().wavFileName, d / "second.wav");
  // No blocks arrived while it was recording, so the closed file is just its 44-byte WAV header.
  EXPECT_EQ(ReadFile(d / "first.wav").size(), 44u);
}

// Retuning does nothing in standby or while a .zer recording plays, but it works during the
// playback of a WAV file, which passes through the receive chain as samples.
TEST(Station, AClickOnTheWaterfallRetunesOnlyWhileReceivingLive) {
  ScratchDir d;
  Station s(d);
  s.station.TuneToColumn(0);  // standby: nothing
  EXPECT_FLOAT_EQ(s.station.Snapshot().rxCenterHz, 800.0f);
  WriteFile(d / "long.wav", test::WavBytes(std::vector<int16_t>(40 * 1024, 100)));
  ASSERT_TRUE(s.station.BeginPlayback(d / "long.wav"));
  s.station.SetupRecording(RecordingKind::kZer, d / "rec.zer");
  s.station.SetRecording(RecordingKind::kZer, true);
  s.station.StartPlayback();
  // Waits for five lines so that the retune falls in the middle of the recording, with data
  // already written under the old range.
  ASSERT_TRUE(s.window.RunUntil([&] { return s.view.lines >= 5; },
                                std::chrono::steady_clock::now() + std::chrono::minutes(1)));
  const float lowBefore = s.station.Snapshot().displayLowHz;
  s.station.TuneToColumn(0);
  const StationSnapshot after = s.station.Snapshot();
  // The clicked column becomes the new centre. Column 0 is the left edge, so the centre moves from
  // 800 Hz to 789.2334 Hz.
  EXPECT_NEAR(after.rxCenterHz, 789.2334f, 1e-4);
  EXPECT_EQ(s.view.range, after.rangeText);
  ASSERT_TRUE(s.PlayToEnd());
  WriteFile(d / "only.zer", ZerHeaderText(500, 11025, 256) + std::string(64 * 50, '\0'));
  s.station.PlayFile(d / "only.zer");
  const float before = s.station.Snapshot().rxCenterHz;
  s.station.TuneToColumn(200);
  EXPECT_EQ(s.station.Snapshot().rxCenterHz, before);
  ASSERT_TRUE(s.PlayToEnd());
  // Playing a file closed the recording. It went on after the retune in a
  // new segment whose header carries the new range.
  const std::string rec = ReadFile(d / "rec.zer");
  // The search starts at 1 to pass over the header at the start of the file, so a hit is the
  // header of a second segment. The check that follows rules out a third.
  const size_t second = rec.find("ZerData ", 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(rec.find("ZerData ", second + 1), std::string::npos);
  // The low edge of the range is a 16-character number at offset 36 of each header. The first must
  // carry the edge from before the click and the second the one after it.
  EXPECT_NEAR(std::stod(rec.substr(36, 16)), lowBefore, 1e-3);
  EXPECT_NEAR(std::stod(rec.substr(second + 36, 16)), after.displayLowHz, 1e-3);
}

// The trigger text is folded to capitals and matches the start of the message, which opens a
// capture. The file ends with the capture still running, so the stop itself has to close the log
// and reset the match.
TEST(Station, TheStopOfReceptionEndsACapture) {
  ScratchDir d;
  Station s(d);
  s.station.SetTriggerText("cq");
  s.station.SetSpeed(kFast);
  WriteFile(d / "cq.wav", test::WavBytes(Signal("CQ AB", kFast)));
  s.station.PlayFile(d / "cq.wav");
  ASSERT_TRUE(s.PlayToEnd());
  const StationSnapshot after = s.station.Snapshot();
  EXPECT_EQ(after.triggerText, "CQ");
  EXPECT_FALSE(after.capturing);
  EXPECT_EQ(after.triggerMatchPos, 0);
  EXPECT_FALSE(s.view.captureShown);
  EXPECT_FALSE(after.captureLogOpen);
  const std::string log = ReadFile(d / "Zerun.log");
  EXPECT_NE(log.find("by CQ\n\nCQ AB"), std::string::npos) << log;
}

// ---- transmission ----

struct TxView : RecorderView {
  void SetTxIndicator(bool on) override { txOn = on; }
  void SetTxPortEntries(int port, bool adjust, bool serial) override {
    entries = {port, adjust, serial};
  }
  void SetBeaconChecked(bool checked) override { beaconChecked = checked; }
  bool txOn = false;
  // Starts as true, and the port below as -1, so that the values expected later can only come from
  // a call by the station.
  bool beaconChecked = true;
  std::tuple<int, bool, bool> entries{-1, false, false};
};

// A station whose serial line is a recorder.
struct TxStation {
  explicit TxStation(const ScratchDir& d) : station(window, view, Options(d)) {}
  StationOptions Options(const ScratchDir& d) {
    StationOptions o;
    o.logPath = d / "Zerun.log";
    // The station owns the line it gets from here, and line_ is a plain pointer for the tests to
    // reach it. One test uses line_ straight after construction, so the call comes while the
    // station is being built.
    o.makeSerialLine = [this] {
      auto line = std::make_unique<test::RecorderLine>(&log);
      line_ = line.get();
      return line;
    };
    return o;
  }
  // The log outlives the station, whose end releases the port.
  std::vector<std::string> log;
  // Must stay declared before the station. Declared after it, this initializer would run later and
  // wipe the pointer that the factory had stored.
  test::RecorderLine* line_ = nullptr;
  WindowThread window;
  TxView view;
  StationController station;
};

TEST(StationTransmit, StartTickAndRelease) {
  ScratchDir d;
  TxStation s(d);
  s.station.SetSerialFormat(SerialFormat::kCorvan);
  s.station.SetEntryText("a");
  EXPECT_EQ(s.station.EntryText(), "A");
  s.station.StartTransmit();
  EXPECT_TRUE(s.station.Transmitting());
  EXPECT_TRUE(s.view.txOn);
  EXPECT_EQ(s.view.opButton, kTransmit);
  EXPECT_TRUE(s.station.Snapshot().txClockRunning);
  // The symbol time of 11.888617 s, rounded to whole milliseconds.
  EXPECT_EQ(s.station.Snapshot().txIntervalMs, 11889u);  // Normal
  s.station.StartTransmit();                             // ignored while transmitting
  s.station.SelectTxPort(kAudioOut);                     // the port cannot change now
  EXPECT_EQ(s.station.Snapshot().txPort, kCom1);
  // The tests call the tick themselves in place of the clock, which would take almost twelve
  // seconds for each symbol.
  s.station.SymbolTick();
  s.station.SymbolTick();
  EXPECT_EQ(s.view.inArea, "");
  s.station.Standby();
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
  EXPECT_FALSE(s.view.txOn);
  EXPECT_FALSE(s.station.Snapshot().txClockRunning);
  s.station.SymbolTick();  // a late tick meets a released port
  s.station.Standby();
  // One tone goes out at the start and one at each of the two ticks. The late tick and the second
  // Standby add nothing, so the port is released exactly once.
  EXPECT_EQ(s.log,
            (std::vector<std::string>{"open /dev/ttyS0 9600", "rts up", "write T", "write A18",
                                      "write A0C", "write A12", "write X", "rts down", "close"}));
}

TEST(StationTransmit, SpeedAndTurboRestartATransmission) {
  ScratchDir d;
  TxStation s(d);
  s.station.SetEntryText("{AB}");
  s.station.StartTransmit();
  s.station.SymbolTick();
  EXPECT_TRUE(s.station.Snapshot().txLoop);
  s.station.SetSpeed(kFast);
  EXPECT_TRUE(s.station.Transmitting());
  // Fast symbols are an eighth of the Normal length, 11889 / 8 = 1486 ms, and turbo halves that to
  // 743 ms.
  EXPECT_EQ(s.station.Snapshot().txIntervalMs, 1486u);
  s.station.SetTurbo(true);
  EXPECT_EQ(s.station.Snapshot().txIntervalMs, 743u);
  // Text in braces is sent in a loop, so it is still complete after the tick and both restarts.
  EXPECT_EQ(s.station.EntryText(), "{AB}");
  // Each restart released the port and claimed it again with the start tone.
  int opens = 0, closes = 0;
  for (const auto& e : s.log) {
    opens += e.rfind("open", 0) == 0;
    closes += e == "close";
  }
  // One open for the start and one for each of the two changes. The last claim is still held at
  // this point, which leaves one close fewer than opens.
  EXPECT_EQ(opens, 3);
  EXPECT_EQ(closes, 2);
  EXPECT_EQ(s.log.back(), "write \x08");
}

TEST(StationTransmit, RefusedPortGivesItsMessageAndStandby) {
  ScratchDir d;
  TxStation s(d);
  // The line already exists, since the station made it when it was built, so it can be told to
  // refuse before the first transmission.
  s.line_->openOk = false;
  s.station.SelectTxPort(kCom2);
  s.station.SetTxDevicePath(kCom2, "/dev/ttyUSB7");
  s.station.StartTransmit();
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
  EXPECT_EQ(s.view.opButton, kStandby);
  EXPECT_FALSE(s.station.Snapshot().txClockRunning);
  ASSERT_EQ(s.view.warnings.size(), 1u);
  EXPECT_EQ(s.view.warnings[0].rfind("Unable to allocate that serial port", 0), 0u);
  EXPECT_NE(s.view.warnings[0].find("/dev/ttyUSB7"), std::string::npos);

  // Audio out with no sound output.
  s.station.SelectTxPort(kAudioOut);
  s.station.StartTransmit();
  EXPECT_EQ(s.view.warnings.back(), "Unable to initialize audio output");
  EXPECT_EQ(s.station.Snapshot().opState, kStandby);
}

TEST(StationTransmit, SelectionsAndEntryArea) {
  ScratchDir d;
  TxStation s(d);
  struct Case {
    int port;
    bool adjust, serial;
  };
  // The level adjustment belongs to audio out and the serial settings to the COM ports. The LPT
  // ports have neither.
  const Case cases[] = {
      {kLpt1, false, false}, {kLpt2, false, false},    {kCom1, false, true},
      {kCom3, false, true},  {kAudioOut, true, false},
  };
  for (const Case& c : cases) {
    s.station.SelectTxPort(c.port);
    EXPECT_EQ(s.station.Snapshot().txPort, c.port);
    EXPECT_EQ(s.view.entries, std::make_tuple(c.port, c.adjust, c.serial));
  }

  s.station.SetEntryText("CQ");
  EXPECT_EQ(s.station.FilterEntryKey('x'), 'X');
  // A result of -1 means that the key inserts no character. Key 9, the tab, switches distortion on
  // instead, and key 24, Ctrl-X, empties the entry area.
  EXPECT_EQ(s.station.FilterEntryKey(9), -1);
  EXPECT_TRUE(s.station.Snapshot().distortion);
  EXPECT_EQ(s.station.FilterEntryKey(24), -1);
  EXPECT_EQ(s.station.EntryText(), "");

  WriteFile(d / "b.txt", "cq de test\n");
  EXPECT_TRUE(s.station.LoadBeacon(d / "b.txt"));
  // The loaded text loses its line end, is folded to capitals and is put in braces, which make it
  // loop when sent.
  EXPECT_EQ(s.view.inArea, "{CQ DE TEST}");
  WriteFile(d / "empty.txt", "\n");
  // A file with nothing but a line end leaves no text to send. It is refused with a warning, and
  // the beacon loaded before it is gone from the entry area too.
  EXPECT_FALSE(s.station.LoadBeacon(d / "empty.txt"));
  EXPECT_EQ(s.station.EntryText(), "");
  EXPECT_EQ(s.view.warnings.size(), 1u);
  s.station.ClearBeacon();
  EXPECT_FALSE(s.view.beaconChecked);
}

// The spotting verb refuses settings that cannot be reported, whichever face
// calls it, and a refusal changes nothing; off is always taken. (Nothing is
// heard here, so nothing is sent, and the server is a port on loopback.)
TEST(Station, SpottingRefusesWhatCannotBeReported) {
  ScratchDir d;
  Station s(d);
  SpotSettings good;
  good.on = true;
  good.callsign = "ZS1OWN";
  good.locator = "KF05";
  good.antenna = "loop on the roof";
  good.server = SpotServer{"127.0.0.1", "9"};
  // Each row spoils one field of settings that are otherwise accepted, so the reason returned can
  // only be about that field.
  const struct {
    const char* what;
    std::function<void(SpotSettings&)> change;
    const char* why;
  } refused[] = {
      {"a call", [](SpotSettings& x) { x.callsign = "ZS1 OWN"; }, "is not a callsign"},
      {"a locator", [](SpotSettings& x) { x.locator = "KF5"; }, "is not a Maidenhead locator"},
      {"a server without a host",
       [](SpotSettings& x) {
         x.server = SpotServer{"", "4739"};
       },
       "is not HOST:PORT"},
      {"a port out of range",
       [](SpotSettings& x) {
         // One above 65535, the highest port number there is.
         x.server = SpotServer{"127.0.0.1", "65536"};
       },
       "is not HOST:PORT"},
      {"an antenna with a control character", [](SpotSettings& x) { x.antenna = "loop\x01"; },
       "printable ASCII"},
      {"an antenna too long", [](SpotSettings& x) { x.antenna = std::string(65, 'A'); },
       "longer than 64"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    // Works on a fresh copy, so that one row's change does not carry over into the next.
    SpotSettings x = good;
    r.change(x);
    // SetSpotting returns an empty string when it accepts the settings and the reason when it
    // refuses them.
    EXPECT_NE(s.station.SetSpotting(x).find(r.why), std::string::npos);
    EXPECT_FALSE(s.station.Snapshot().spotting);
  }
  EXPECT_EQ(s.station.SetSpotting(good), "");
  EXPECT_TRUE(s.station.Snapshot().spotting);
  SpotSettings wrong = good;
  wrong.callsign = "NOCALL";
  EXPECT_FALSE(s.station.SetSpotting(wrong).empty());
  EXPECT_TRUE(s.station.Snapshot().spotting) << "a refusal leaves reporting as it was";
  // The bad callsign is still in place, so this shows that switching off skips the checks.
  wrong.on = false;
  EXPECT_EQ(s.station.SetSpotting(wrong), "") << "off is taken whatever else is set";
  EXPECT_FALSE(s.station.Snapshot().spotting);
  EXPECT_EQ(s.station.Snapshot().spotsSent, 0u);
}

}  // namespace
}  // namespace zerun
