// The station's sound input and I/Q output on PortAudio.
//
// Input: 16-bit mono at 11025 Hz in callbacks of BlockLen frames. Each
// callback takes a free buffer of InputBuffers, copies the block and hands it
// over (InDoneEvent, BlockReadyEvent); the re-queue thread gives the buffer
// back. A callback that finds all sixteen buffers out counts an overrun and
// drops the block, as a sound card does with no buffer queued.
//
// Output: 16-bit stereo at 11025 Hz in callbacks of 256 frames, fed from
// sixteen buffers refilled on completion (see sound_output.h).
//
// Threads: start and stop on the window thread; callbacks on PortAudio's
// thread; WriteRefilledBuffers on the re-queue thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "core/speed_params.h"
#include "core/station_limits.h"
#include "io/input_buffers.h"
#include "io/output_buffers.h"
#include "io/requeue.h"
#include "io/sound_devices.h"
#include "io/sound_input.h"
#include "io/sound_output.h"

namespace zerun {

// PortAudio for the life of the process: initialised on first use.
class PortAudioSystem {
 public:
  // False (with the library's text) when PortAudio cannot start.
  static bool Init(std::string* error);
  static std::vector<AudioDeviceInfo> Devices();
  // A device by index ("3") or by name (exact, else a unique part of it,
  // ignoring case); empty picks the default. Returns the index, or -1 with
  // *error set.
  static int FindDevice(const std::string& nameOrIndex, bool input, std::string* error);
};

// The message the program shows for a failure to open a device.
std::string OpenFailureMessage(AudioDirection dir, int paError);

class PortAudioInput : public SoundInput {
 public:
  PortAudioInput(InputBuffers& buffers, HandOffEvents events, std::string device = "");
  ~PortAudioInput() override;

  bool StartSoundInput(SoundError* error) override;
  void StopSoundInput() override;
  uint64_t Overruns() const override { return overruns_.load(); }
  void SetLostHandler(SoundLostHandler handler) override { lost_handler_ = std::move(handler); }
  // PortAudio's thread: the stream has ended.
  void Finished();
  // The callback's work for one captured block.
  void HandOff(const int16_t* samples, unsigned long frames);

 private:
  InputBuffers& buffers_;
  HandOffEvents events_;
  int block_len_ = 1024;  // the buffers' block length at the start
  std::string device_;
  void* stream_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> lost_{false};
  SoundLostHandler lost_handler_;
  std::atomic<uint64_t> overruns_{0};
};

class PortAudioOutput : public SoundOutput, public OutputRequeue {
 public:
  PortAudioOutput(AutoResetEvent& outDone, TReQueBuffer& requeue, OutputRefill refill,
                  std::string device = "");
  ~PortAudioOutput() override;

  bool StartSoundOutput(SoundError* error) override;
  bool ResumeSoundOutput(SoundError* error) override;
  void StopSoundOutput() override;
  void WriteRefilledBuffers() override;

  uint64_t Underruns() const override { return buffers_.Underruns(); }
  // The callback's work for one buffer of `frames` frames (public for tests
  // that run the buffer scheme without a device).
  void Play(int16_t* out, unsigned long frames) { buffers_.Play(out, frames); }
  // Queues the sixteen silent buffers, as a start does before the device runs.
  void QueueSilentBuffers() { buffers_.Reset(); }

 private:
  TReQueBuffer& requeue_;
  std::string device_;
  void* stream_ = nullptr;
  OutputBuffers buffers_;
};

}  // namespace zerun
