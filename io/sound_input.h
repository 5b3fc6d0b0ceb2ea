// Live sound input as the station uses it.
//
// A started input hands every captured block of the buffers' block length
// over through InputBuffers (sixteen buffers in circulation) and signals the
// hand-off events, exactly as the file reader does. Start and stop are called
// on the window thread. Nothing here shows anything: failures come back as a
// SoundError for the caller to show.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zerun {

class AutoResetEvent;

// Why a sound device could not start: a caption and a text for an error box,
// or a text alone for a warning.
struct SoundError {
  std::string caption;  // empty: a warning
  std::string text;
};

// The events a block hand-off signals: the re-queue thread's and the
// processing thread's.
struct HandOffEvents {
  AutoResetEvent& inDone;
  AutoResetEvent& blockReady;
};

// Called once, on the back end's own thread, when a running device or its
// sound server goes away; the text says what happened. The receiver must
// pass the news to the window thread and return at once.
using SoundLostHandler = std::function<void(const std::string& text)>;

class SoundInput {
 public:
  virtual ~SoundInput() = default;
  // Opens the device and starts capture. False when it fails, with *error
  // saying why; nothing is then left open.
  virtual bool StartSoundInput(SoundError* error) = 0;
  // Stops and closes the device. Blocks that it returns while stopping are
  // not handed over. Does nothing when input is not running.
  virtual void StopSoundInput() = 0;
  // Blocks lost since the last start because no buffer was free or the
  // device overran. Read on the window thread.
  virtual uint64_t Overruns() const { return 0; }
  // Set before the start; back ends that cannot lose their device ignore it.
  virtual void SetLostHandler(SoundLostHandler handler) { (void)handler; }
};

}  // namespace zerun
