// The re-queue thread: the per-block work that must not run in the sound
// callback and is not signal processing. For every input block handed over
// (sound input or file reader) it appends the block to a running WAV
// recording, moves the level meter and gives the buffer back; when sound
// output has refilled buffers it writes them back to the output device.
// One instance runs for the whole life of the station.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/events.h"
#include "core/relaxed.h"
#include "core/station_limits.h"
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

// The input level meter. Re-queue thread (or any one thread at a time).
class LevelMeter {
 public:
  // One step for a block of n samples: the peak becomes the magnitude of the
  // block's largest sample, average = (3 average + peak) / 4, position =
  // trunc(1000 log10(9 average / 32767 + 1)), red from 800 on.
  LevelReading Step(const int16_t* block, int n);
  float Peak() const { return peak_; }
  float Average() const { return avg_; }

 private:
  float peak_ = 0.0f;
  float avg_ = 0.0f;
};

// The events of the re-queue thread.
struct RequeueEvents {
  AutoResetEvent& inDone;   // input blocks were handed over
  AutoResetEvent& outDone;  // output buffers were refilled
  AutoResetEvent& stop;     // the thread ends
};

// What the re-queue thread needs of a running sound output.
class OutputRequeue {
 public:
  virtual ~OutputRequeue() = default;
  // Re-queue thread: gives every refilled output buffer back to the device.
  virtual void WriteRefilledBuffers() = 0;
};

class TReQueBuffer : public WorkerThread {
 public:
  // Resets the events, then starts. Blocks go into wav while it records; the
  // level meter is shown only while SetReceiving(true).
  TReQueBuffer(WindowThread& window, StationView& view, InputBuffers& buffers, WavWriter& wav,
               RequeueEvents events);
  ~TReQueBuffer() override = default;

  // The sound output to serve on OutDoneEvent, or null.
  void SetOutput(OutputRequeue* out) { output_.store(out); }
  // Ends the thread (sets the stop event and waits; window thread).
  void Stop();
  // Whether the station receives: a level reading that arrives after
  // reception stopped must not move the bar (window thread).
  void SetReceiving(bool on) { receiving_ = on; }

 protected:
  void Execute() override;

 private:
  void InputBlock(int index);
  void PostLevel(LevelReading r);

  StationView& view_;
  InputBuffers& buffers_;
  WavWriter& wav_;
  RequeueEvents ev_;
  LevelMeter meter_;
  Relaxed<bool> receiving_{false};
  std::atomic<OutputRequeue*> output_{nullptr};
  std::atomic<int> level_pos_{0};
  std::atomic<bool> level_red_{false};
  std::atomic<bool> level_posted_{false};
};

}  // namespace zerun
