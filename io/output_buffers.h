// The sixteen I/Q output buffers and their refill-on-completion scheme, the
// part of a sound output that does not depend on the device.
//
// Play() is what a device does when it takes the next buffer: it copies the
// oldest queued buffer out, refills it at once with the current tone and
// queues its index for the re-queue thread. The first eight completions after
// the output is built are only collected; from the ninth on each one sets
// the re-queue thread's outDone event. WriteRefilledBuffers() (the re-queue thread) queues every
// refilled buffer again. A device that asks while nothing is queued gets
// silence and counts an underrun.
//
// Threads: Reset() and Stop() on the window thread while the device does not
// call Play(); Play() on the device's thread; WriteRefilledBuffers() on the
// re-queue thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/events.h"
#include "core/station_limits.h"
#include "io/input_buffers.h"
#include "io/sound_output.h"

namespace zerun {

class OutputBuffers {
 public:
  static constexpr int kBuffers = SoundOutput::kBuffers;
  static constexpr int kFrames = SoundOutput::kFrames;

  OutputBuffers(AutoResetEvent& outDone, OutputRefill refill)
      : out_done_(outDone), refill_(std::move(refill)) {}

  // All sixteen buffers silent and queued, nothing waiting for the re-queue
  // thread (a buffer is never queued twice), and Play() serving again.
  void Reset();
  // Play() gives silence from now on, uncounted; returns once the re-queue
  // thread is done with the rings.
  void Stop();
  bool Stopping() const { return stopping_.load(std::memory_order_relaxed); }

  // Device thread: fills `frames` stereo frames (2 x frames values) buffer by
  // buffer.
  void Play(int16_t* out, unsigned long frames);
  // Re-queue thread.
  void WriteRefilledBuffers();

  uint64_t Underruns() const { return underruns_.load(); }

 private:
  AutoResetEvent& out_done_;
  OutputRefill refill_;
  std::array<std::array<int16_t, 2 * kFrames>, kBuffers> buffers_{};
  IndexRing play_;       // buffers queued at the device, oldest first
  IndexRing refilled_;   // refilled buffers waiting for the re-queue thread
  int start_count_ = 0;  // completions held back at the very first start (up to 8)
  std::atomic<bool> stopping_{true};
  std::atomic<uint64_t> underruns_{0};
  std::mutex requeue_mu_;  // re-queue thread against Reset and Stop
};

}  // namespace zerun
