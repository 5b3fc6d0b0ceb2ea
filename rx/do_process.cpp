#include "rx/do_process.h"

#include <algorithm>
#include <chrono>

namespace zerun {

TDoProcess::TDoProcess(WindowThread& window, StationState& st, StationView& view, RxChain& rx,
                       InputBuffers& input, ZerFile& zer)
    : WorkerThread(window),
      st_(st),
      view_(view),
      rx_(rx),
      input_(input),
      zer_(zer),
      samples_per_block_(std::clamp(rx.frontEnd.DecimBlockLen(), 1, kMaxDecimBlockLen)) {
  st_.BlockReadyEvent.Reset();
  st_.ProcStopEvent.Reset();
  Start();
}

void TDoProcess::Execute() {
  for (;;) {
    if (WaitForAny({&st_.ProcStopEvent, &st_.BlockReadyEvent}) == 0) {
      // The input stops: the sequence decoder reads the symbols it was
      // holding back, so that the text is complete on the screen.
      if (st_.DecoderSel == 2 && rx_.sequence.Flush(&sequence_out_)) {
        Window().Synchronize(
            [this] { rx_.screen.ReplaceTail(sequence_out_.settled, sequence_out_.tentative); });
      }
      return;
    }
    if (st_.ZerPlayback) {
      ProcessOneBlock(nullptr);
      continue;
    }
    // Every block handed over since the last wake, oldest first; a stop
    // request ends the run between blocks.
    while (const int16_t* block = input_.TakeNext()) {
      ProcessOneBlock(block);
      if (st_.ProcStopEvent.IsSet()) break;
    }
  }
}

void TDoProcess::ProcessOneBlock(const int16_t* block) {
  // Input: the next record of a played recording file, or the next block.
  int64_t stamp = 0;
  bool read = false;
  if (!block) {
    const int bytes = samples_per_block_ * static_cast<int>(sizeof(Complex));
    if (zer_.ZerReadBlock(record_.data(), bytes)) {
      read = true;
      rx_.frontEnd.PushToFftRing(record_.data(), samples_per_block_);
    } else {
      // The file has ended: the "Recorded on" line goes, and the window
      // thread goes to standby once it sees InputEof.
      Window().Synchronize([this] { view_.SetInAreaText(""); });
    }
  } else {
    stamp = input_.TakenStamp();
    // The file reader may fetch the next block while this one is processed:
    // it writes into a buffer of its own, never into the one taken here. One
    // request per block keeps playback in lock-step, one block per line.
    if (st_.WavPlayback) st_.FileReadEvent.Set();
    rx_.frontEnd.ProcessInputBlock(block);
  }

  // Spectrum, peak and waterfall: the row is rendered here and shown by the
  // window thread, which scrolls the picture, puts the row on top and shows
  // the peak in one call.
  const int p = rx_.spectrum.DrawWaterfallLine(row_.data());
  const float peakHz =
      static_cast<float>((p + st_.DisplayLowBin) * static_cast<double>(st_.BinWidthHz));
  st_.PeakFreqHz = peakHz;
  Window().Synchronize([this, peakHz] {
    WaterfallBitmap& bm = rx_.bitmap;
    bm.ScrollDown();
    std::copy(row_.begin(), row_.end(), bm.Row(0));
    view_.WaterfallLineDrawn(bm);
    if (st_.ShowPeaks) view_.SetPeakText(PeakFreqText(peakHz));
  });

  if (st_.DecoderSel == 2) {
    // The samples of this block: the record read, or what the front end made.
    const Complex* samples = block ? rx_.frontEnd.LastDecimated() : record_.data();
    const int n = block || read ? samples_per_block_ : 0;
    if (rx_.sequence.Process(samples, n, st_.RxLsb != 0, &sequence_out_)) {
      Window().Synchronize(
          [this] { rx_.screen.ReplaceTail(sequence_out_.settled, sequence_out_.tentative); });
    }
  } else if (st_.DecoderSel == 1) {
    if (auto text = rx_.alternate.DecodeAlternate()) {
      Window().Synchronize([this, &text] {
        rx_.screen.Backspace(3);
        for (char c : *text) rx_.screen.PutChar(static_cast<unsigned char>(c));
      });
    }
  } else {
    const int code = rx_.native.DecodeNative(p);
    if (code >= 0)
      Window().Synchronize([this, code] { rx_.screen.PutChar(static_cast<unsigned char>(code)); });
  }

  if (stamp != 0) {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    rx_.latency.Add(now - stamp);
  }
  if (st_.ZerPlayback) st_.BlockReadyEvent.Set();
}

}  // namespace zerun
