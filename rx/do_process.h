// The processing thread: feeds the receive chain while the station
// receives. Woken once per block (blockReady), it hands every input block
// taken from the input buffers, or during recording-file playback the next
// record it reads, to the chain, and has the window thread show what the
// chain produced, in one call per block. It decides nothing about the
// signal: that is the chain's work (rx_chain.h).
#pragma once

#include <array>
#include <functional>

#include "core/events.h"
#include "core/latency.h"
#include "core/selections.h"
#include "core/station_limits.h"
#include "core/worker_thread.h"
#include "io/input_buffers.h"
#include "io/zer_file.h"
#include "rx/rx_chain.h"

namespace zerun {

// The events the processing thread waits on and signals.
struct ProcessEvents {
  AutoResetEvent& blockReady;  // a block was handed over (or, in playback of a recording, wanted)
  AutoResetEvent& stop;        // the thread ends
  AutoResetEvent& fileRead;    // the WAV file reader is asked for the next block
};

// What the window thread does with the chain's work; called through
// synchronised calls.
struct ProcessShow {
  std::function<void(const RxOutput&)> output;  // one block's row, news and edit
  std::function<void()> recordingEnded;         // a played recording has no more records
};

class TDoProcess : public WorkerThread {
 public:
  // Resets blockReady and stop and starts the thread. During a recording's
  // playback the thread reads zer's records and clocks itself; otherwise it
  // takes the blocks handed over in input. latency takes, for each live
  // block, the time from its capture to the end of its processing; it is
  // the thread's until it has ended.
  TDoProcess(WindowThread& window, RxChain& rx, InputBuffers& input, ZerFile& zer, RxSource source,
             ProcessEvents events, ProcessShow show, LatencyHistogram& latency);
  ~TDoProcess() override = default;

 protected:
  void Execute() override;

 private:
  void ProcessOneBlock(const int16_t* block);
  void Show(const RxOutput& out);

  RxChain& rx_;
  InputBuffers& input_;
  ZerFile& zer_;
  const RxSource source_;
  ProcessEvents ev_;
  ProcessShow show_;
  LatencyHistogram& latency_;
  const int samples_per_block_;
  std::array<Complex, kMaxDecimBlockLen> record_{};
};

}  // namespace zerun
