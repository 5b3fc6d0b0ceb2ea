// The file reader thread: during WAV playback it takes the place of the
// sound card, reading one block of the playback file per request
// (FileReadEvent) and handing it over as a sound-input buffer is handed over:
// to the re-queue thread (InDoneEvent) and to the processing thread
// (BlockReadyEvent). At the end of the file (or a read error) it sets
// InputEof and wakes the window thread, which then goes to standby.
#pragma once

#include <array>
#include <cstdint>

#include "core/station_state.h"
#include "core/worker_thread.h"
#include "io/input_buffers.h"
#include "io/wav_file.h"

namespace zerun {

class TGetBuffer : public WorkerThread {
 public:
  // Resets FileReadEvent and FileStopEvent so that nothing from an earlier
  // playback is pending, then starts the thread.
  TGetBuffer(WindowThread& window, StationState& st, WavReader& reader, InputBuffers& buffers);
  ~TGetBuffer() override = default;

 protected:
  void Execute() override;

 private:
  StationState& st_;
  WavReader& reader_;
  InputBuffers& buffers_;
  // The block is read here first: only a whole block takes a buffer, so
  // buffers go back only through the re-queue thread.
  std::array<int16_t, kMaxBlockLen> block_{};
};

}  // namespace zerun
