// The processing thread: all receive work after the input hand-off. Woken
// once per block (blockReady), it runs the front end on the newest input
// block, or reads the next record during recording-file playback; renders the
// waterfall line and finds the peak; has the window thread show them; runs
// the selected decoder and has the window thread put decoded text on the
// screen. It exists only while the station receives.
#pragma once

#include <array>

#include "core/events.h"
#include "core/station_limits.h"
#include "core/station_view.h"
#include "core/worker_thread.h"
#include "io/input_buffers.h"
#include "io/zer_file.h"
#include "rx/rx_chain.h"

namespace zerun {

// Where a reception takes its blocks from.
enum class RxSource { kLive, kWavFile, kZerFile };

// The events the processing thread waits on and signals.
struct ProcessEvents {
  AutoResetEvent& blockReady;  // a block was handed over (or, in playback of a recording, wanted)
  AutoResetEvent& stop;        // the thread ends
  AutoResetEvent& fileRead;    // the WAV file reader is asked for the next block
};

class TDoProcess : public WorkerThread {
 public:
  // Resets blockReady and stop and starts the thread. During a recording's
  // playback the thread reads zer's records and clocks itself; otherwise it
  // takes the blocks handed over in input.
  TDoProcess(WindowThread& window, StationView& view, RxChain& rx, InputBuffers& input,
             ZerFile& zer, RxSource source, ProcessEvents events);
  ~TDoProcess() override = default;

 protected:
  void Execute() override;

 private:
  // One block: the next input block (null during recording-file playback).
  void ProcessOneBlock(const int16_t* block);
  void ShowEdit();
  void ShowBandNews();

  StationView& view_;
  RxChain& rx_;
  InputBuffers& input_;
  ZerFile& zer_;
  const RxSource source_;
  ProcessEvents ev_;
  const int samples_per_block_;
  std::array<Complex, kMaxDecimBlockLen> record_{};
  std::array<uint8_t, kWaterfallWidth> row_{};
  ScreenEdit edit_;
  std::vector<BandNews> band_news_;
};

}  // namespace zerun
