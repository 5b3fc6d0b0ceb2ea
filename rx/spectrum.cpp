#include "rx/spectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zerun {

const std::array<Rgb, 256>& WaterfallPalette() {
  static const std::array<Rgb, 256> palette = [] {
    struct Anchor {
      int index;
      Rgb c;
    };
    static const Anchor kAnchors[] = {
        {1, {0, 0, 4}},         {16, {3, 8, 50}},       {32, {10, 18, 84}},
        {48, {21, 30, 110}},    {64, {33, 43, 131}},    {80, {46, 57, 149}},
        {96, {62, 72, 164}},    {112, {78, 88, 178}},   {128, {95, 104, 190}},
        {144, {113, 121, 200}}, {160, {131, 139, 210}}, {176, {151, 158, 219}},
        {192, {171, 176, 228}}, {208, {191, 196, 235}}, {224, {212, 215, 243}},
        {240, {234, 236, 250}}, {255, {255, 255, 255}},
    };
    std::array<Rgb, 256> p{};
    p[0] = Rgb{255, 255, 0};
    for (size_t a = 0; a + 1 < std::size(kAnchors); ++a) {
      const Anchor& lo = kAnchors[a];
      const Anchor& hi = kAnchors[a + 1];
      for (int i = lo.index; i <= hi.index; ++i) {
        const double t = double(i - lo.index) / (hi.index - lo.index);
        auto mix = [t](uint8_t x, uint8_t y) {
          return static_cast<uint8_t>(std::lround(x + (y - x) * t));
        };
        p[i] = Rgb{mix(lo.c.r, hi.c.r), mix(lo.c.g, hi.c.g), mix(lo.c.b, hi.c.b)};
      }
    }
    return p;
  }();
  return palette;
}

uint8_t NearestPaletteIndex(Rgb c) {
  const auto& p = WaterfallPalette();
  int best = 0;
  long bestDist = -1;
  for (int i = 0; i < 256; ++i) {
    const long dr = p[i].r - c.r, dg = p[i].g - c.g, db = p[i].b - c.b;
    const long d = dr * dr + dg * dg + db * db;
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

std::string PeakFreqText(float hz) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%8.3f Hz", hz);
  return buf;
}

float ClickedCenterHz(const StationState& st, int x) {
  float f = static_cast<float>(x * static_cast<double>(st.BinWidthHz) + st.DisplayLowHz);
  if (f < 50.0f) f = 50.0f;
  if (f > 5000.0f) f = 5000.0f;
  return f;
}

Spectrum::Spectrum(StationState& st, RxFrontEnd& frontEnd)
    : st_(st), front_end_(frontEnd), fft_(kRingLen), hann_(HannWindow(kRingLen)) {}

void Spectrum::ComputeSpectrum(int count) {
  Complex* d = fft_.Data();
  front_end_.CopyRing(d);
  for (int i = 0; i < kRingLen; ++i) d[i] *= hann_[i];
  fft_.Forward();
  for (int k = 0; k <= kRingLen / 2; ++k)
    fft_mag_[k] = std::sqrt(d[k].real() * d[k].real() + d[k].imag() * d[k].imag());
  count = std::min(count, kRingLen / 2 + 1);
  for (int k = 0; k < count; ++k) mag_[k] = static_cast<float>(fft_mag_[k]);
}

int Spectrum::DrawWaterfallLine(uint8_t* row) {
  const int w = st_.SpectrumBins;
  ComputeSpectrum(w);
  // Among columns of equal magnitude the one nearest the centre wins, so that
  // silence (an all-zero ring) reads as the centre tone rather than as a jump
  // to the edge of the window.
  const int lo = st_.PeakSearchLo, hi = st_.PeakSearchHi, centre = w / 2;
  int p = lo;
  for (int k = lo + 1; k < hi; ++k) {
    if (mag_[k] > mag_[p] || (mag_[k] == mag_[p] && std::abs(k - centre) < std::abs(p - centre)))
      p = k;
  }
  const float norm = mag_[p] > 1.0f ? mag_[p] : 1.0f;
  const float scale = 1.1f / norm;
  for (int j = 0; j < w; ++j) {
    // Limited before the conversion: a strong bin outside the window can be
    // far above the window's peak.
    const float v = std::min(255.0f * (mag_[j] * scale) + 0.5f, 256.0f);
    row[j] = static_cast<uint8_t>(std::clamp(static_cast<int>(v), 1, 255));
  }
  for (int c : {lo - 1, lo, hi, hi + 1}) {
    if (c >= 0 && c < w) row[c] = 0;
  }
  return p;
}

}  // namespace zerun
