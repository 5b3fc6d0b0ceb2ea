// The re-queue thread: the per-block work that must not run in the sound
// callback and is not signal processing. For every input block handed over
// (sound input or file reader) it appends the block to a running WAV
// recording, moves the level meter and gives the buffer back; when sound
// output has refilled buffers it writes them back to the output device.
// One instance runs for the whole life of the station.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/station_state.h"
#include "core/station_view.h"
#include "core/waterfall_bitmap.h"
#include "core/worker_thread.h"
#include "io/input_buffers.h"
#include "io/wav_file.h"

namespace zerun {

struct LevelReading {
  int position;  // 0..1000
  Rgb colour;
};

// One step of the level meter for a block of n samples: LevelPeak becomes the
// magnitude of the block's largest sample, LevelAvg = (3 LevelAvg + LevelPeak)/4,
// position = trunc(1000 log10(9 LevelAvg / 32767 + 1)), red from 800 on.
LevelReading LevelMeterStep(StationState& st, const int16_t* block, int n);

// What the re-queue thread needs of a running sound output.
class OutputRequeue {
 public:
  virtual ~OutputRequeue() = default;
  // Re-queue thread: gives every refilled output buffer back to the device.
  virtual void WriteRefilledBuffers() = 0;
};

class TReQueBuffer : public WorkerThread {
 public:
  // Resets InDoneEvent, OutDoneEvent and ReQueStopEvent, then starts.
  TReQueBuffer(WindowThread& window, StationState& st, StationView& view, InputBuffers& buffers,
               WavWriter& wav);
  ~TReQueBuffer() override = default;

  // The sound output to serve on OutDoneEvent, or null.
  void SetOutput(OutputRequeue* out) { output_.store(out); }
  // Ends the thread (sets ReQueStopEvent and waits; window thread).
  void Stop();

 protected:
  void Execute() override;

 private:
  void InputBlock(int index);
  void PostLevel(LevelReading r);

  StationState& st_;
  StationView& view_;
  InputBuffers& buffers_;
  WavWriter& wav_;
  std::atomic<OutputRequeue*> output_{nullptr};
  std::atomic<int> level_pos_{0};
  std::atomic<bool> level_red_{false};
  std::atomic<bool> level_posted_{false};
};

}  // namespace zerun
