// Live reception and output against a real sound server, started and
// stopped over and over, on each sound back end: no deadlock, no leaked
// thread or buffer, no race. Run by tests/live/live_test.sh, which starts the
// server.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "io/sound_backend.h"
#include "station/station_controller.h"
#include "test_support.h"

namespace zerun {
namespace {

int Cycles() {
  const char* v = std::getenv("ZERUN_STRESS_CYCLES");
  return v ? std::atoi(v) : 1000;
}

class Live : public ::testing::TestWithParam<AudioBackend> {};

TEST_P(Live, ReceptionStartsAndStopsAThousandTimes) {
  test::ScratchDir d;
  WindowThread window;
  test::RecorderView view;
  StationOptions options;
  options.logPath = d / "Zerun.log";
  StationController station(window, view, options);
  station.OpenSoundInput("", GetParam());
  station.SetSpeed(kFast);
  const int cycles = Cycles();
  for (int i = 0; i < cycles; ++i) {
    station.StartReceive();
    ASSERT_EQ(station.Snapshot().opState, kReceive)
        << i << ": " << (view.warnings.empty() ? "" : view.warnings.back());
    if (i % 50 == 0) {
      // Now and then let blocks flow through every thread before stopping.
      const int before = view.lines;
      window.RunUntil([&] { return view.lines >= before + 3; },
                      std::chrono::steady_clock::now() + std::chrono::seconds(5));
      EXPECT_GE(view.lines, before + 3) << "no blocks came from the sound server";
    }
    station.Standby();
    ASSERT_EQ(station.Snapshot().opState, kStandby);
  }
  EXPECT_TRUE(view.warnings.empty());
  EXPECT_EQ(station.SoundInputOverruns(), 0u);
}

TEST_P(Live, OutputBuffersCirculateAndTheOutputStartsAndStops) {
  test::ScratchDir d;
  WindowThread window;
  test::RecorderView view;
  // The output and the re-queue thread on their own, without a station.
  StationState st;
  InputBuffers input;
  input.Reset(st.BlockLen);
  WavWriter wav;
  TReQueBuffer requeue(window, view, input, wav,
                       RequeueEvents{st.InDoneEvent, st.OutDoneEvent, st.ReQueStopEvent});
  std::atomic<int> refills{0};
  const auto out = MakeSoundOutput(
      GetParam(), st.OutDoneEvent, requeue,
      [&](int16_t* f, int n) {
        refills.fetch_add(1);
        std::fill(f, f + 2 * n, 1000);
      },
      "");
  SoundOutput& output = *out;
  // One run long enough to show the sixteen buffers coming back through the
  // re-queue thread again and again (more than sixteen completions).
  SoundError error;
  ASSERT_TRUE(output.StartSoundOutput(&error)) << error.text;
  ASSERT_TRUE(output.ResumeSoundOutput(&error)) << error.text;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (refills.load() < 64 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  output.StopSoundOutput();
  EXPECT_GE(refills.load(), 64);
  // Then starts and stops back to back.
  for (int i = 0; i < Cycles() / 10; ++i) {
    ASSERT_TRUE(output.StartSoundOutput(&error)) << error.text;
    ASSERT_TRUE(output.ResumeSoundOutput(&error)) << error.text;
    output.StopSoundOutput();
  }
  EXPECT_TRUE(view.warnings.empty());
  requeue.Stop();
}

INSTANTIATE_TEST_SUITE_P(Backends, Live,
                         ::testing::Values(AudioBackend::kPulse, AudioBackend::kPortAudio),
                         [](const auto& info) { return AudioBackendName(info.param); });

}  // namespace
}  // namespace zerun
