#include "rx/do_process.h"

#include <algorithm>
#include <chrono>

namespace zerun {

TDoProcess::TDoProcess(WindowThread& window, RxChain& rx, InputBuffers& input, ZerFile& zer,
                       RxSource source, ProcessEvents events, ProcessShow show,
                       LatencyHistogram& latency)
    : WorkerThread(window),
      rx_(rx),
      input_(input),
      zer_(zer),
      source_(source),
      ev_(events),
      show_(std::move(show)),
      latency_(latency),
      samples_per_block_(std::clamp(rx.DecimBlockLen(), 1, kMaxDecimBlockLen)) {
  ev_.blockReady.Reset();
  ev_.stop.Reset();
  Start();
}

void TDoProcess::Show(const RxOutput& out) {
  if (!out.row && !out.edited && out.news.empty()) return;
  Window().Synchronize([this, &out] { show_.output(out); });
}

void TDoProcess::Execute() {
  for (;;) {
    if (WaitForAny({&ev_.stop, &ev_.blockReady}) == 0) {
      // The input stops: what the chain holds back comes out, so that the
      // text is complete on the screen.
      Show(rx_.Flush());
      return;
    }
    if (zer_.Playing()) {
      ProcessOneBlock(nullptr);
      continue;
    }
    // Every block handed over since the last wake, oldest first; a stop
    // request ends the run between blocks.
    while (const int16_t* block = input_.TakeNext()) {
      ProcessOneBlock(block);
      if (ev_.stop.IsSet()) break;
    }
  }
}

void TDoProcess::ProcessOneBlock(const int16_t* block) {
  if (!block) {
    // The next record of a played recording file; at its end the window
    // thread hears of it, and goes to standby once it sees the end.
    const int bytes = samples_per_block_ * static_cast<int>(sizeof(Complex));
    const bool read = zer_.ZerReadBlock(record_.data(), bytes);
    if (!read) Window().Synchronize([this] { show_.recordingEnded(); });
    Show(rx_.WorkDecimated(read ? record_.data() : nullptr));
    if (zer_.Playing()) ev_.blockReady.Set();
    return;
  }
  const int64_t stamp = input_.TakenStamp();
  // The file reader may fetch the next block while this one is processed:
  // it writes into a buffer of its own, never into the one taken here. One
  // request per block keeps playback in lock-step, one block per line.
  if (source_ == RxSource::kWavFile) ev_.fileRead.Set();
  Show(rx_.Work(block));
  if (stamp != 0) {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    latency_.Add(now - stamp);
  }
}

}  // namespace zerun
