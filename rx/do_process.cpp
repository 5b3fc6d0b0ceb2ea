#include "rx/do_process.h"

#include <algorithm>
#include <chrono>

namespace zerun {

TDoProcess::TDoProcess(WindowThread& window, StationView& view, RxChain& rx, InputBuffers& input,
                       ZerFile& zer, RxSource source, ProcessEvents events)
    : WorkerThread(window),
      view_(view),
      rx_(rx),
      input_(input),
      zer_(zer),
      source_(source),
      ev_(events),
      samples_per_block_(std::clamp(rx.frontEnd.DecimBlockLen(), 1, kMaxDecimBlockLen)) {
  ev_.blockReady.Reset();
  ev_.stop.Reset();
  Start();
}

void TDoProcess::ShowEdit() {
  Window().Synchronize([this] { edit_.ApplyTo(rx_.screen); });
}

void TDoProcess::ShowBandNews() {
  if (band_news_.empty()) return;
  Window().Synchronize([this] { view_.ShowBandNews(band_news_); });
  band_news_.clear();
}

void TDoProcess::Execute() {
  for (;;) {
    if (WaitForAny({&ev_.stop, &ev_.blockReady}) == 0) {
      // The input stops: a decoder that holds symbols back (the sequence
      // decoder) reads them, so that the text is complete on the screen.
      if (rx_.Selected().Flush(&edit_)) ShowEdit();
      if (rx_.band) {
        rx_.band->Flush(&band_news_);
        ShowBandNews();
      }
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
      // thread goes to standby once it sees the end.
      Window().Synchronize([this] { view_.SetInAreaText(""); });
    }
  } else {
    stamp = input_.TakenStamp();
    // The file reader may fetch the next block while this one is processed:
    // it writes into a buffer of its own, never into the one taken here. One
    // request per block keeps playback in lock-step, one block per line.
    if (source_ == RxSource::kWavFile) ev_.fileRead.Set();
    rx_.frontEnd.ProcessInputBlock(block);
    rx_.SyncBandMonitor(false);
    if (rx_.band) {
      rx_.band->Process(block, rx_.frontEnd.BlockLen(), &band_news_);
      ShowBandNews();
    }
  }

  // Spectrum, peak and waterfall: the row is rendered here and shown by the
  // window thread, which scrolls the picture, puts the row on top and shows
  // the peak in one call.
  const int p = rx_.spectrum.DrawWaterfallLine(row_.data(), rx_.PeakNotch());
  const float peakHz = rx_.ColumnHz(p);
  rx_.SetPeakHz(peakHz);
  Window().Synchronize([this, peakHz] {
    WaterfallBitmap& bm = rx_.bitmap;
    bm.ScrollDown();
    std::copy(row_.begin(), row_.end(), bm.Row(0));
    view_.WaterfallLineDrawn(bm);
    if (rx_.ShowPeaks()) view_.SetPeakText(PeakFreqText(peakHz));
  });

  // The samples of this block: the record read, or what the front end made.
  DecodeBlock in;
  in.peakBin = p;
  in.samples = block ? rx_.frontEnd.LastDecimated() : record_.data();
  in.sampleCount = block || read ? samples_per_block_ : 0;
  in.lsb = rx_.Lsb();
  bool changed = rx_.Selected().Decode(in, &edit_);
  if (rx_.Squelch() && rx_.SelectedDecoder() == Decoder::kNative) {
    // The sequence decoder beside the native one tells whether a tone
    // stands out; without one, the native decoder's characters stay away.
    ScreenEdit unused;
    rx_.sequence.Decode(in, &unused);
    if (changed && !rx_.sequence.SquelchOpen()) {
      edit_.put.clear();
      changed = false;
    }
  }
  if (changed) ShowEdit();
  if (rx_.SelectedDecoder() == Decoder::kSequence) {
    const SequenceDecoder& seq = rx_.sequence.Sequence();
    if (seq.Locked()) rx_.SetSignalFound(true, seq.SignalCentreSteps(), seq.DriftStepsPerSymbol());
  }

  if (stamp != 0) {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    rx_.latency.Add(now - stamp);
  }
  if (zer_.Playing()) ev_.blockReady.Set();
}

}  // namespace zerun
