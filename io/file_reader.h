// The file reader thread: during WAV playback it takes the place of the
// sound card, reading one block of the playback file per request (read) and
// handing it over as a sound-input buffer is handed over: to the re-queue
// thread and to the processing thread (the hand-off events). At the end of
// the file (or a read error) it marks the end and wakes the window thread,
// which then goes to standby.
#pragma once

#include <array>
#include <cstdint>

#include "core/events.h"
#include "core/relaxed.h"
#include "core/station_limits.h"
#include "core/worker_thread.h"
#include "io/input_buffers.h"
#include "io/sound_input.h"
#include "io/wav_file.h"

namespace zerun {

class TGetBuffer : public WorkerThread {
 public:
  // Resets read and stop so that nothing from an earlier playback is
  // pending, then starts the thread. Blocks are of the buffers' block length.
  // realTime: each block is read no sooner than its time in the file after
  // the first, so that the file is heard as a sound card would hand it over;
  // otherwise a block is read as soon as it is asked for.
  TGetBuffer(WindowThread& window, WavReader& reader, InputBuffers& buffers, HandOffEvents handOff,
             AutoResetEvent& read, AutoResetEvent& stop, bool realTime = false);
  // The file has ended (or could not be read further); any thread.
  bool Ended() const { return ended_; }
  ~TGetBuffer() override = default;

 protected:
  void Execute() override;

 private:
  WavReader& reader_;
  InputBuffers& buffers_;
  HandOffEvents hand_off_;
  AutoResetEvent& read_;
  AutoResetEvent& stop_;
  Relaxed<bool> ended_{false};
  const bool real_time_;
  // The block is read here first: only a whole block takes a buffer, so
  // buffers go back only through the re-queue thread.
  std::array<int16_t, kMaxBlockLen> block_{};
};

}  // namespace zerun
