// The receive chain as one block: front end, spectrum and peak search, the
// three decoders and the band monitor, made once and fed one input block at
// a time. Work() takes a block of input samples (or, in playback of a
// recording, a record of decimated samples) and returns what it produced:
// the waterfall row, the peak, an edit of the decoded-text screen and the
// band monitor's news. Whoever feeds it owns the threads: the live station
// runs it on its processing thread, a file decode in a plain loop.
//
// Threads: Configure, Restart and SetRecorder while nothing feeds the chain
// (between receptions); the choices (SelectDecoder, SetLsb, SetShowPeaks,
// SetNotch, SetSquelch, SetBandMonitor, SetMixHz, SetDistortion,
// SetDisplayLowBin) from any thread at any time, taken up at the next block;
// Work and Flush on the one thread that feeds the chain; the readings
// (PeakHz, the signal found) from any thread.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/band_news.h"
#include "core/dsp.h"
#include "core/nco.h"
#include "core/relaxed.h"
#include "core/selections.h"
#include "core/speed_params.h"
#include "core/station_limits.h"
#include "rx/alternate_decoder.h"
#include "rx/band_decoder.h"
#include "rx/carrier_notch.h"
#include "rx/front_end.h"
#include "rx/native_decoder.h"
#include "rx/sequence_text_decoder.h"
#include "rx/spectrum.h"

namespace zerun {

// What one block produced. Valid until the next Work or Flush.
struct RxOutput {
  // The waterfall line (palette indices) and the peak search's strongest
  // column as a frequency (Hz); none from Flush.
  bool row = false;
  std::array<uint8_t, kWaterfallWidth> line{};
  float peakHz = 0.0f;
  // A change of the decoded-text screen.
  bool edited = false;
  ScreenEdit edit;
  // The band monitor's news, in time order.
  std::vector<BandNews> news;
};

class RxChain {
 public:
  // nco is the station's oscillator (the mixer's); the chain starts
  // configured for Normal.
  explicit RxChain(std::shared_ptr<Nco> nco);
  RxChain(const RxChain&) = delete;
  RxChain& operator=(const RxChain&) = delete;

  // False when a filter design failed.
  bool Ok() const { return front_end_.Ok(); }

  // The speed about to be received: front end and decoders.
  void Configure(const SpeedParams& speed);
  // A new reception: the ring is cleared and every decoder starts again;
  // with bandMonitor, a monitor set is made afresh for it (a played
  // recording holds one signal's baseband and gets none).
  void Restart(bool bandMonitor);
  // Takes the decimated samples of live and WAV input (null: none).
  void SetRecorder(DecimatedSink* recorder) { front_end_.SetRecorder(recorder); }
  int BlockLen() const { return front_end_.BlockLen(); }
  int DecimBlockLen() const { return front_end_.DecimBlockLen(); }

  // One input block of BlockLen() samples at 11025 Hz.
  const RxOutput& Work(const int16_t* block);
  // One record of DecimBlockLen() decimated samples of a played recording;
  // null once it has ended (the decoders then see an empty block).
  const RxOutput& WorkDecimated(const Complex* record);
  // The input has ended: what the selected decoder and the band monitor
  // hold back comes out.
  const RxOutput& Flush();

  // ---- choices, taken up at the next block ----
  void SetMixHz(float hz) { front_end_.SetMixHz(hz); }
  void SetDistortion(bool on) { front_end_.SetDistortion(on); }
  // The spectrum bin of the waterfall's left edge.
  void SetDisplayLowBin(int bin) { display_low_bin_ = bin; }
  void SelectDecoder(Decoder d) { decoder_ = d; }
  Decoder SelectedDecoder() const { return decoder_; }
  void SetLsb(bool lsb) { lsb_ = lsb; }
  bool Lsb() const { return lsb_; }
  void SetShowPeaks(bool on) { show_peaks_ = on; }
  bool ShowPeaks() const { return show_peaks_; }
  // The carrier notch of the peak search and the alternate decoder (the
  // sequence decoder always takes carriers out of its own metrics).
  void SetNotch(bool on);
  bool Notch() const { return notch_; }
  // The confidence squelch: the sequence decoder's text goes through it;
  // with the native decoder selected, the sequence decoder runs beside it
  // and its characters go out only while a tone stands out. The alternate
  // decoder, which rewrites what it has put, has none.
  void SetSquelch(bool on);
  bool Squelch() const { return squelch_; }
  // The band monitor, or none. It reads the input blocks of live and WAV
  // input; a monitor set during a reception starts at the next block, one
  // set before reads from the new reception's first block.
  void SetBandMonitor(std::optional<BandOptions> options);
  bool BandMonitorSet() const;

  // ---- readings ----
  // The strongest column's frequency of the last block.
  float PeakHz() const { return peak_hz_; }
  // What the sequence decoder found of the signal since the start of
  // reception: whether it followed one, its centre in tone steps above the
  // receive centre as it was when the decoder last followed it, and its
  // drift in tone steps a symbol once known.
  bool SignalLocked() const { return signal_locked_; }
  float SignalCentreSteps() const { return signal_steps_; }
  std::optional<float> SignalDriftSteps() const;

 private:
  TextDecoder& Selected();
  std::array<TextDecoder*, 3> Decoders() { return {&native_, &alternate_, &sequence_}; }
  // Makes, remakes or drops the monitor as last set (fresh: a new one).
  void SyncBandMonitor(bool fresh);
  // Spectrum, peak and row; then the selected decoder on samples.
  void Render();
  void Decode(const Complex* samples, int count);
  void BeginBlock();

  RxFrontEnd front_end_;
  Spectrum spectrum_;
  NativeDecoder native_;
  AlternateDecoder alternate_;
  SequenceTextDecoder sequence_;
  CarrierNotch peak_notch_{kWaterfallWidth, 128};
  // The band monitor of this reception (null: none).
  std::unique_ptr<BandDecoder> band_;
  RxOutput out_;
  int peak_bin_ = 0;  // the strongest column of the last block
  float bin_width_hz_ = 0.0f;

  mutable std::mutex band_lock_;  // guards the options
  std::optional<BandOptions> band_options_;
  std::atomic<uint64_t> band_generation_{0};  // bumped under the lock by each setting
  uint64_t band_made_ = 0;                    // the generation made; the feeding thread's

  Relaxed<Decoder> decoder_{Decoder::kNative};
  Relaxed<bool> lsb_{false};
  Relaxed<bool> show_peaks_{false};
  Relaxed<int> display_low_bin_{0};
  Relaxed<float> peak_hz_{0.0f};
  Relaxed<bool> notch_{false};
  Relaxed<bool> squelch_{false};
  Relaxed<bool> signal_locked_{false};
  Relaxed<float> signal_steps_{0.0f};
  Relaxed<float> signal_drift_{std::nanf("")};
};

}  // namespace zerun
