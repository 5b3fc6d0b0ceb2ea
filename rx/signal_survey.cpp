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

SurveyResult SignalSurvey::Result() const {
  SurveyResult r;
  r.frames = frames_;
  if (frames_ == 0) return r;
  const double binHz = static_cast<double>(kSampleRate) / kFrame;
  const int lo = static_cast<int>(50.0 / binHz), hi = static_cast<int>(5000.0 / binHz);
  std::vector<double> band(power_.begin() + lo, power_.begin() + hi);
  std::nth_element(band.begin(), band.begin() + band.size() / 2, band.end());
  const double noise = band[band.size() / 2];
  if (!(noise > 0.0)) return r;  // digital silence
  const int peak =
      static_cast<int>(std::max_element(power_.begin() + lo, power_.begin() + hi) - power_.begin());
  r.levelDb = 10.0 * std::log10(power_[peak] / noise);
  // The signal's bins: within 40 Hz of the peak and clearly above the noise
  // (the median of a sum of many frames lies close to the mean noise).
  const int reach = static_cast<int>(40.0 / binHz);
  double sum = 0.0, weighted = 0.0, excess = 0.0;
  int first = peak, last = peak;
  for (int k = std::max(lo, peak - reach); k <= std::min(hi, peak + reach); ++k) {
    if (power_[k] < 4.0 * noise) continue;
    sum += power_[k];
    weighted += power_[k] * k;
    excess += power_[k] - noise;
    first = std::min(first, k);
    last = std::max(last, k);
  }
  r.peakHz = weighted / sum * binHz;
  r.widthHz = (last - first) * binHz;
  // Noise power in 2500 Hz: the median bin's power for each bin's width.
  r.snr2500Db = 10.0 * std::log10(excess / (noise * 2500.0 / binHz));
  // Noise alone: the strongest of thousands of bins, each a sum of `frames`
  // spectra, stands about 1 + 4 / sqrt(frames) times above the median; a
  // signal must stand well clear of that, and at least 6 dB.
  const double noiseMaxDb = 10.0 * std::log10(1.0 + 10.0 / std::sqrt(static_cast<double>(frames_)));
  r.found = r.levelDb >= std::max(6.0, noiseMaxDb);
  return r;
}

}  // namespace zerun
