// The processing thread: all receive work after the input hand-off. Woken
// once per block (BlockReadyEvent), it runs the front end on the newest input
// block, or reads the next record during recording-file playback; renders the
// waterfall line and finds the peak; has the window thread show them; runs
// the selected decoder (0 native, 1 alternate, 2 sequence) and has the window
// thread put decoded text on the screen. It exists only while the station receives.
#pragma once

#include <array>

#include "core/station_state.h"
#include "core/station_view.h"
#include "core/worker_thread.h"
#include "io/input_buffers.h"
#include "io/zer_file.h"
#include "rx/rx_chain.h"

namespace zerun {

class TDoProcess : public WorkerThread {
 public:
  // Resets BlockReadyEvent and ProcStopEvent and starts the thread.
  TDoProcess(WindowThread& window, StationState& st, StationView& view, RxChain& rx,
             InputBuffers& input, ZerFile& zer);
  ~TDoProcess() override = default;

 protected:
  void Execute() override;

 private:
  // One block: the next input block (null during recording-file playback).
  void ProcessOneBlock(const int16_t* block);

  StationState& st_;
  StationView& view_;
  RxChain& rx_;
  InputBuffers& input_;
  ZerFile& zer_;
  const int samples_per_block_;
  std::array<Complex, kMaxDecimBlockLen> record_{};
  std::array<uint8_t, kWaterfallWidth> row_{};
  SequenceOutput sequence_out_;
};

}  // namespace zerun
