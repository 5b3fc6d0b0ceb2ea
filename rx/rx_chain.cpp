#include "rx/rx_chain.h"

#include <algorithm>

namespace zerun {

RxChain::RxChain(std::shared_ptr<Nco> nco)
    : front_end_(std::move(nco)), spectrum_(front_end_), alternate_(front_end_) {}

void RxChain::Configure(const SpeedParams& speed) {
  front_end_.Configure(speed);
  peak_notch_.SetBlocksPerSymbol(speed.peakHistLen);
  bin_width_hz_ = speed.binWidthHz;
  for (TextDecoder* d : Decoders()) d->Configure(speed);
}

void RxChain::Restart(bool bandMonitor) {
  front_end_.ClearRing();
  peak_notch_.Reset();
  signal_locked_ = false;
  signal_drift_ = std::nanf("");
  for (TextDecoder* d : Decoders()) d->Restart();
  if (bandMonitor) {
    SyncBandMonitor(true);
  } else {
    band_.reset();
  }
}

void RxChain::SetNotch(bool on) {
  notch_ = on;
  alternate_.SetNotch(on);
}

void RxChain::SetSquelch(bool on) {
  squelch_ = on;
  sequence_.SetSquelch(on);
}

void RxChain::SetBandMonitor(std::optional<BandOptions> options) {
  std::lock_guard lock(band_lock_);
  band_options_ = std::move(options);
  band_generation_.fetch_add(1, std::memory_order_release);
}

bool RxChain::BandMonitorSet() const {
  std::lock_guard lock(band_lock_);
  return band_options_.has_value();
}

void RxChain::SyncBandMonitor(bool fresh) {
  // Per block: nothing set since the monitor was made costs no lock.
  if (!fresh && band_made_ == band_generation_.load(std::memory_order_acquire)) return;
  std::lock_guard lock(band_lock_);
  band_made_ = band_generation_.load(std::memory_order_relaxed);
  band_.reset();
  if (band_options_) band_ = std::make_unique<BandDecoder>(*band_options_);
}

std::optional<float> RxChain::SignalDriftSteps() const {
  const float d = signal_drift_;
  return std::isnan(d) ? std::nullopt : std::optional<float>(d);
}

TextDecoder& RxChain::Selected() {
  switch (decoder_.Load()) {
    case Decoder::kAlternate:
      return alternate_;
    case Decoder::kSequence:
      return sequence_;
    case Decoder::kNative:
      break;
  }
  return native_;
}

void RxChain::BeginBlock() {
  out_.row = false;
  out_.edited = false;
  out_.edit.Clear();
  out_.news.clear();
}

const RxOutput& RxChain::Work(const int16_t* block) {
  BeginBlock();
  front_end_.ProcessInputBlock(block);
  SyncBandMonitor(false);
  if (band_) band_->Process(block, front_end_.BlockLen(), &out_.news);
  Render();
  Decode(front_end_.LastDecimated(), front_end_.DecimBlockLen());
  return out_;
}

const RxOutput& RxChain::WorkDecimated(const Complex* record) {
  BeginBlock();
  const int n = std::clamp(front_end_.DecimBlockLen(), 1, kMaxDecimBlockLen);
  if (record) front_end_.PushToFftRing(record, n);
  Render();
  Decode(record, record ? n : 0);
  return out_;
}

const RxOutput& RxChain::Flush() {
  BeginBlock();
  // A decoder that holds symbols back (the sequence decoder) reads them, so
  // that the text is complete.
  out_.edited = Selected().Flush(&out_.edit);
  if (band_) band_->Flush(&out_.news);
  return out_;
}

void RxChain::Render() {
  const int p = spectrum_.DrawWaterfallLine(out_.line.data(), notch_ ? &peak_notch_ : nullptr);
  out_.row = true;
  out_.peakHz = static_cast<float>((p + display_low_bin_) * static_cast<double>(bin_width_hz_));
  peak_hz_ = out_.peakHz;
  peak_bin_ = p;
}

void RxChain::Decode(const Complex* samples, int count) {
  DecodeBlock in;
  in.peakBin = peak_bin_;
  in.samples = samples;
  in.sampleCount = count;
  in.lsb = lsb_;
  bool changed = Selected().Decode(in, &out_.edit);
  if (squelch_ && decoder_ == Decoder::kNative) {
    // The sequence decoder beside the native one tells whether a tone
    // stands out; without one, the native decoder's characters stay away.
    ScreenEdit unused;
    sequence_.Decode(in, &unused);
    if (changed && !sequence_.SquelchOpen()) {
      out_.edit.put.clear();
      changed = false;
    }
  }
  out_.edited = changed;
  if (decoder_ == Decoder::kSequence) {
    const SequenceDecoder& seq = sequence_.Sequence();
    if (seq.Locked()) {
      signal_locked_ = true;
      signal_steps_ = static_cast<float>(seq.SignalCentreSteps());
      const std::optional<double> drift = seq.DriftStepsPerSymbol();
      signal_drift_ = drift ? static_cast<float>(*drift) : std::nanf("");
    }
  }
}

}  // namespace zerun
