// Stereo I/Q sound output as the station uses it.
//
// Sixteen buffers of 256 frames circulate: whenever the device has played
// one, the output refills it at once through the refill function (on the
// device's callback thread), queues its index, and the re-queue thread gives
// the refilled buffers back to the device. Start, resume and stop are called
// on the window thread; failures come back as a SoundError.
#pragma once

#include <cstdint>
#include <functional>

#include "io/sound_input.h"

namespace zerun {

// Fills count stereo frames (left I, right Q, 16-bit) for the next buffer.
using OutputRefill = std::function<void(int16_t* frames, int count)>;

class SoundOutput {
 public:
  static constexpr int kBuffers = 16;
  static constexpr int kFrames = 256;  // frames per buffer: 23.2 ms at 11025 Hz

  virtual ~SoundOutput() = default;
  // Opens the device paused with sixteen silent buffers queued. False when it
  // fails, with *error saying why; nothing is then left open.
  virtual bool StartSoundOutput(SoundError* error) = 0;
  // Starts playing what is queued. False, with *error, when the device
  // refuses; the output is then stopped.
  virtual bool ResumeSoundOutput(SoundError* error) = 0;
  // Stops and closes the device. Buffers it returns while stopping are not
  // refilled. Does nothing when output is not running.
  virtual void StopSoundOutput() = 0;
  // Buffers the device wanted while none was queued, since the start.
  virtual uint64_t Underruns() const { return 0; }
  // As for SoundInput: called once when the running device goes away.
  virtual void SetLostHandler(SoundLostHandler handler) { (void)handler; }
};

}  // namespace zerun
