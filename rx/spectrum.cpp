#include "rx/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zerun {

std::string PeakFreqText(float hz) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%8.3f Hz", hz);
  return buf;
}

float ClickedCenterHz(float lowHz, float binWidthHz, int x) {
  float f = static_cast<float>(x * static_cast<double>(binWidthHz) + lowHz);
  if (f < 50.0f) f = 50.0f;
  if (f > 5000.0f) f = 5000.0f;
  return f;
}

Spectrum::Spectrum(RxFrontEnd& frontEnd)
    : front_end_(frontEnd), fft_(kRingLen), hann_(HannWindow(kRingLen)) {}

void Spectrum::ComputeSpectrum(int count) {
  Complex* d = fft_.Data();
  front_end_.CopyRing(d);
  for (int i = 0; i < kRingLen; ++i) d[i] *= hann_[i];
  fft_.Forward();
  for (int k = 0; k <= kRingLen / 2; ++k)
    fft_mag_[k] = std::sqrt(d[k].real() * d[k].real() + d[k].imag() * d[k].imag());
  count = std::min(count, kRingLen / 2 + 1);
  // A magnitude beyond the range of a float is held at its largest value.
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  for (int k = 0; k < count; ++k) mag_[k] = static_cast<float>(std::min(fft_mag_[k], kFloatMax));
}

int Spectrum::DrawWaterfallLine(uint8_t* row, CarrierNotch* notch) {
  const int w = kWaterfallWidth;
  ComputeSpectrum(w);
  const float* search = mag_.data();
  if (notch) {
    notch->ApplyToTransform(fft_.Data(), notched_.data(), w);
    for (float& v : notched_) v = std::sqrt(v);
    search = notched_.data();
  }
  // Among columns of equal magnitude the one nearest the centre wins, so that
  // silence (an all-zero ring) reads as the centre tone rather than as a jump
  // to the edge of the window.
  const int lo = kPeakSearchLo, hi = kPeakSearchHi, centre = w / 2;
  int p = lo;
  for (int k = lo + 1; k < hi; ++k) {
    if (search[k] > search[p] ||
        (search[k] == search[p] && std::abs(k - centre) < std::abs(p - centre)))
      p = k;
  }
  const float norm = mag_[p] > 1.0f ? mag_[p] : 1.0f;
  const float scale = 1.1f / norm;
  for (int j = 0; j < w; ++j) {
    // Limited before the conversion: a strong bin outside the window can be
    // far above the window's peak, and a spectrum that is not a number draws
    // as dark rather than reaching the conversion.
    const float v = 255.0f * (mag_[j] * scale) + 0.5f;
    row[j] = v >= 255.0f ? 255 : v >= 1.0f ? static_cast<uint8_t>(v) : 1;
  }
  for (int c : {lo - 1, lo, hi, hi + 1}) {
    if (c >= 0 && c < w) row[c] = 0;
  }
  return p;
}

}  // namespace zerun
