// The receive chain's long-lived parts, built once by the station and kept
// for its whole life: front end, spectrum, the three decoders, the decoded-text
// screen and the waterfall picture, and the receive choices that act at the
// next block.
//
// Threads: Configure and Restart on the window thread between receptions;
// the choices (SelectDecoder, SetLsb, SetShowPeaks, SetDisplayLowBin) on the
// window thread at any time, read by the processing thread at its next block.
#pragma once

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/latency.h"
#include "core/nco.h"
#include "core/relaxed.h"
#include "core/selections.h"
#include "core/station_view.h"
#include "core/waterfall_bitmap.h"
#include "rx/alternate_decoder.h"
#include "rx/band_decoder.h"
#include "rx/front_end.h"
#include "rx/native_decoder.h"
#include "rx/out_screen.h"
#include "rx/sequence_text_decoder.h"
#include "rx/spectrum.h"

namespace zerun {

class RxChain {
 public:
  // recorder (may be null) takes the decimated samples of live input.
  RxChain(StationView& view, std::shared_ptr<Nco> nco, DecimatedSink* recorder,
          const std::string& logPath)
      : frontEnd(std::move(nco)), spectrum(frontEnd), alternate(frontEnd), screen(view, logPath) {
    frontEnd.SetRecorder(recorder);
  }

  // The speed about to be received: front end and decoders.
  void Configure(const SpeedParams& speed) {
    frontEnd.Configure(speed);
    peak_notch_.SetBlocksPerSymbol(speed.peakHistLen);
    bin_width_hz_ = speed.binWidthHz;
    for (TextDecoder* d : Decoders()) d->Configure(speed);
  }
  // A new reception: the ring is cleared, every decoder starts again and the
  // latency figures are forgotten.
  void Restart() {
    frontEnd.ClearRing();
    peak_notch_.Reset();
    signal_locked_ = false;
    signal_drift_ = std::nanf("");
    for (TextDecoder* d : Decoders()) d->Restart();
    latency.Clear();
  }

  // The band monitor, or none; any thread. It reads the input blocks of live
  // and WAV input (a played recording holds one signal's baseband and has
  // none); a monitor set during a reception starts at the next block, and
  // one started before reads from the new reception's first block.
  void SetBandMonitor(std::optional<BandOptions> options) {
    std::lock_guard lock(band_lock_);
    band_options_ = std::move(options);
    band_generation_.fetch_add(1, std::memory_order_release);
  }
  bool BandMonitorSet() const {
    std::lock_guard lock(band_lock_);
    return band_options_.has_value();
  }
  // Makes, remakes or drops the monitor as last set; processing thread, at
  // each block, and the window thread between receptions (fresh: a new one
  // for a new reception).
  void SyncBandMonitor(bool fresh) {
    // Per block: nothing set since the monitor was made costs no lock.
    if (!fresh && band_made_ == band_generation_.load(std::memory_order_acquire)) return;
    std::lock_guard lock(band_lock_);
    band_made_ = band_generation_.load(std::memory_order_relaxed);
    band.reset();
    if (band_options_) band = std::make_unique<BandDecoder>(*band_options_);
  }

  void SelectDecoder(Decoder d) { decoder_ = d; }
  Decoder SelectedDecoder() const { return decoder_; }
  TextDecoder& Selected() {
    switch (decoder_.Load()) {
      case Decoder::kAlternate:
        return alternate;
      case Decoder::kSequence:
        return sequence;
      case Decoder::kNative:
        break;
    }
    return native;
  }
  void SetLsb(bool lsb) { lsb_ = lsb; }
  bool Lsb() const { return lsb_; }
  void SetShowPeaks(bool on) { show_peaks_ = on; }
  // The carrier notch of the peak search and the alternate decoder (the
  // sequence decoder always takes carriers out of its own metrics).
  void SetNotch(bool on) {
    notch_ = on;
    alternate.SetNotch(on);
  }
  bool Notch() const { return notch_; }
  // The confidence squelch: the sequence decoder's text goes through it;
  // with the native decoder selected, the sequence decoder runs beside it
  // and its characters go out only while a tone stands out. The alternate
  // decoder, which rewrites what it has put, has none.
  void SetSquelch(bool on) {
    squelch_ = on;
    sequence.SetSquelch(on);
  }
  bool Squelch() const { return squelch_; }
  // The notch for this block's peak search, or none; processing thread.
  CarrierNotch* PeakNotch() { return notch_ ? &peak_notch_ : nullptr; }
  // What the sequence decoder found of the signal since the start of
  // reception: its centre in tone steps above the receive centre, as it was
  // when the decoder last followed it; processing thread writes.
  // Its drift in tone steps a symbol, once known (NaN before).
  void SetSignalFound(bool locked, double centreSteps, std::optional<double> driftSteps) {
    signal_locked_ = locked;
    signal_steps_ = static_cast<float>(centreSteps);
    signal_drift_ = driftSteps ? static_cast<float>(*driftSteps) : std::nanf("");
  }
  bool SignalLocked() const { return signal_locked_; }
  float SignalCentreSteps() const { return signal_steps_; }
  std::optional<float> SignalDriftSteps() const {
    const float d = signal_drift_;
    return std::isnan(d) ? std::nullopt : std::optional<float>(d);
  }
  bool ShowPeaks() const { return show_peaks_; }
  // The spectrum bin of the waterfall's left edge.
  void SetDisplayLowBin(int bin) { display_low_bin_ = bin; }

  // The frequency (Hz) of spectrum column `column`; processing thread.
  float ColumnHz(int column) const {
    return static_cast<float>((column + display_low_bin_) * static_cast<double>(bin_width_hz_));
  }
  // The strongest column's frequency of the last block.
  void SetPeakHz(float hz) { peak_hz_ = hz; }
  float PeakHz() const { return peak_hz_; }

  RxFrontEnd frontEnd;
  Spectrum spectrum;
  NativeDecoder native;
  AlternateDecoder alternate;
  SequenceTextDecoder sequence;
  TOutScreen screen;
  WaterfallBitmap bitmap;  // window thread only
  // The band monitor of this reception (null: none); processing thread while
  // it runs.
  std::unique_ptr<BandDecoder> band;
  // From a live block's capture to the end of its processing; written by the
  // processing thread, read between receptions.
  LatencyHistogram latency;

 private:
  std::array<TextDecoder*, 3> Decoders() { return {&native, &alternate, &sequence}; }

  mutable std::mutex band_lock_;  // guards the options
  std::optional<BandOptions> band_options_;
  std::atomic<uint64_t> band_generation_{0};  // bumped under the lock by each setting
  uint64_t band_made_ = 0;                    // the generation made; the syncing thread's
  Relaxed<Decoder> decoder_{Decoder::kNative};
  Relaxed<bool> lsb_{false};
  Relaxed<bool> show_peaks_{false};
  Relaxed<int> display_low_bin_{0};
  float bin_width_hz_ = 0.0f;
  Relaxed<float> peak_hz_{0.0f};
  Relaxed<bool> notch_{false};
  Relaxed<bool> squelch_{false};
  CarrierNotch peak_notch_{kWaterfallWidth, 128};
  Relaxed<bool> signal_locked_{false};
  Relaxed<float> signal_steps_{0.0f};
  Relaxed<float> signal_drift_{std::nanf("")};
};

}  // namespace zerun
