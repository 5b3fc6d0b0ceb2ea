// Live sound input as the station uses it.
//
// A started input hands every captured block of BlockLen samples over
// through InputBuffers (sixteen buffers in circulation) and signals
// InDoneEvent and BlockReadyEvent, exactly as the file reader does. Start and
// stop are called on the window thread.
#pragma once

namespace zerun {

class SoundInput {
 public:
  virtual ~SoundInput() = default;
  // Opens the device and starts capture. False when it fails; every message
  // has then been shown and nothing is left open.
  virtual bool StartSoundInput() = 0;
  // Stops and closes the device. Blocks that it returns while stopping are
  // not handed over. Does nothing when input is not running.
  virtual void StopSoundInput() = 0;
};

}  // namespace zerun
