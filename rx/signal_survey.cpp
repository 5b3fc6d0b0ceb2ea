#include "rx/signal_survey.h"

#include <algorithm>
#include <cmath>

#include "core/dsp.h"
#include "core/speed_params.h"

namespace zerun {

SignalSurvey::SignalSurvey()
    : fft_(kFrame), window_(HannWindow(kFrame)), power_(kFrame / 2 + 1, 0.0) {
  pending_.reserve(kFrame);
}

void SignalSurvey::Add(const int16_t* samples, int n) {
  for (int i = 0; i < n; ++i) {
    pending_.push_back(samples[i]);
    if (static_cast<int>(pending_.size()) == kFrame) {
      Frame();
      // Half overlapping: the second half starts the next frame.
      pending_.erase(pending_.begin(), pending_.begin() + kFrame / 2);
    }
  }
}

void SignalSurvey::Frame() {
  Complex* x = fft_.Data();
  for (int i = 0; i < kFrame; ++i) x[i] = Complex(pending_[i] * window_[i], 0.0);
  fft_.Forward();
  for (int k = 0; k <= kFrame / 2; ++k) power_[k] += std::norm(x[k]);
  ++frames_;
}

double SignalSurvey::Noise() const {
  if (frames_ == 0) return 0.0;
  const double binHz = static_cast<double>(kSampleRate) / kFrame;
  const int lo = static_cast<int>(50.0 / binHz), hi = static_cast<int>(5000.0 / binHz);
  std::vector<double> band(power_.begin() + lo, power_.begin() + hi);
  std::nth_element(band.begin(), band.begin() + band.size() / 2, band.end());
  return band[band.size() / 2];
}

double SignalSurvey::SnrAround(double hz, double halfHz) const {
  const double noise = Noise();
  if (!(noise > 0.0)) return -99.0;
  const double binHz = static_cast<double>(kSampleRate) / kFrame;
  const int from = std::max(1, static_cast<int>(std::floor((hz - halfHz) / binHz)));
  const int to = std::min(kFrame / 2, static_cast<int>(std::ceil((hz + halfHz) / binHz)));
  double excess = 0.0;
  for (int k = from; k <= to; ++k) excess += power_[static_cast<size_t>(k)] - noise;
  return excess > 0.0 ? 10.0 * std::log10(excess / (noise * 2500.0 / binHz)) : -99.0;
}

SurveyResult SignalSurvey::Result() const {
  SurveyResult r;
  r.frames = frames_;
  if (frames_ == 0) return r;
  const double binHz = static_cast<double>(kSampleRate) / kFrame;
  const int lo = static_cast<int>(50.0 / binHz), hi = static_cast<int>(5000.0 / binHz);
  const double noise = Noise();
  if (!(noise > 0.0)) return r;  // digital silence
  const int peak =
      static_cast<int>(std::max_element(power_.begin() + lo, power_.begin() + hi) - power_.begin());
  r.levelDb = 10.0 * std::log10(power_[peak] / noise);
  // The signal's bins: the span around the peak where the spectrum, smoothed
  // over 2 Hz, stands clear of the noise's own wobble and within 20 dB of
  // its height at the peak (the keying of a clean signal spreads a skirt far
  // below its tones), gaps between tones of up to 3 Hz bridged. Its power is
  // everything above the noise across that span, so that a weak signal whose
  // tones each barely rise above the noise is measured whole.
  const int w = std::max(1, static_cast<int>(std::lround(1.0 / binHz)));
  auto smoothed = [&](int k) {
    double sum = 0.0;
    for (int j = k - w; j <= k + w; ++j) sum += power_[static_cast<size_t>(j)];
    return sum / (2 * w + 1);
  };
  const double wobble = 4.0 / std::sqrt(static_cast<double>(frames_) * (2 * w + 1));
  const double edge = std::max(noise * (1.0 + wobble), smoothed(peak) / 100.0);
  const int reach = static_cast<int>(120.0 / binHz), gap = static_cast<int>(3.0 / binHz);
  const int from = std::max(lo + w, peak - reach), to = std::min(hi - w, peak + reach);
  int first = peak, last = peak;
  for (int k = peak - 1, missed = 0; k >= from && missed <= gap; --k) {
    if (smoothed(k) > edge) {
      first = k;
      missed = 0;
    } else {
      ++missed;
    }
  }
  for (int k = peak + 1, missed = 0; k <= to && missed <= gap; ++k) {
    if (smoothed(k) > edge) {
      last = k;
      missed = 0;
    } else {
      ++missed;
    }
  }
  double weighted = 0.0, excess = 0.0;
  for (int k = std::max(lo, first - w); k <= std::min(hi, last + w); ++k) {
    const double above = std::max(0.0, power_[k] - noise);
    weighted += above * k;
    excess += above;
  }
  r.peakHz = (excess > 0.0 ? weighted / excess : peak) * binHz;
  r.widthHz = (last - first) * binHz;
  // Noise power in 2500 Hz: the median bin's power for each bin's width.
  r.snr2500Db = 10.0 * std::log10(std::max(excess, 1e-30) / (noise * 2500.0 / binHz));
  // Noise alone: the strongest of thousands of bins, each a sum of `frames`
  // spectra, stands about 1 + 4 / sqrt(frames) times above the median; a
  // signal must stand well clear of that, and at least 6 dB.
  const double noiseMaxDb = 10.0 * std::log10(1.0 + 10.0 / std::sqrt(static_cast<double>(frames_)));
  r.found = r.levelDb >= std::max(6.0, noiseMaxDb);
  return r;
}

}  // namespace zerun
