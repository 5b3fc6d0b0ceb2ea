#include "core/dsp.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace zerun {

int FirLowpass(double cutoff, double* taps, int n) {
  if (taps == nullptr || n < 2 || !(cutoff > 0.0 && cutoff < 0.5)) return 1;
  const double pi = M_PI;
  const double m = n - 1;
  const double c = m / 2.0;
  const double a = -0.5 / (1.0 + std::cos(2.0 * pi / m));
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    const double w =
        (1.0 + a) / 2.0 - 0.5 * std::cos(2.0 * pi * k / m) - (a / 2.0) * std::cos(4.0 * pi * k / m);
    const double t = k - c;
    const double sinc = (t == 0.0) ? 2.0 * cutoff : std::sin(2.0 * pi * cutoff * t) / (pi * t);
    taps[k] = w * sinc;
    sum += taps[k];
  }
  if (sum == 0.0) return 1;
  for (int k = 0; k < n; ++k) taps[k] /= sum;
  return 0;
}

DecimatingFir::DecimatingFir(const std::vector<double>& taps, int down, int maxOutputs)
    : rev_(taps.rbegin(), taps.rend()), down_(down), max_outputs_(maxOutputs) {
  if (taps.empty() || down < 1 || maxOutputs < 1)
    throw std::invalid_argument("DecimatingFir: bad arguments");
  const size_t len = taps.size() - 1 + static_cast<size_t>(maxOutputs) * down;
  re_.assign(len, 0.0);
  im_.assign(len, 0.0);
}

namespace {

// Two dot products of the reversed taps with the re and im histories, for n
// outputs step inputs apart. Vectors of four doubles with two partial sums
// each for re and im; an x86-64-v3 (AVX2) clone is picked at run time where
// the processor has it. taps is a multiple of 8 here (128).
// The helpers are always inlined into the clones, so the AVX argument
// passing that the compiler warns about never crosses a call.
#pragma GCC diagnostic ignored "-Wpsabi"
typedef double V4 __attribute__((vector_size(32)));

inline V4 Load4(const double* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline double Sum4(V4 v) {
  return (v[0] + v[1]) + (v[2] + v[3]);
}

// The run-time choice of clone happens before a thread sanitizer's runtime is
// up, so sanitized builds keep the one default version; so do clang builds
// (the fuzz targets), where the vector helpers would need the clone's target.
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(__clang__)
#define ZERUN_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define ZERUN_CLONES
#endif

ZERUN_CLONES void DotPairs(const double* h, int taps, const double* re, const double* im, int n,
                           int step, Complex* out) {
  for (int m = 0; m < n; ++m) {
    const double* xr = re + static_cast<ptrdiff_t>(m) * step;
    const double* xi = im + static_cast<ptrdiff_t>(m) * step;
    V4 r0 = {0, 0, 0, 0}, r1 = r0, i0 = r0, i1 = r0;
    int j = 0;
    for (; j + 8 <= taps; j += 8) {
      const V4 h0 = Load4(h + j), h1 = Load4(h + j + 4);
      r0 += h0 * Load4(xr + j);
      r1 += h1 * Load4(xr + j + 4);
      i0 += h0 * Load4(xi + j);
      i1 += h1 * Load4(xi + j + 4);
    }
    double sr = Sum4(r0 + r1), si = Sum4(i0 + i1);
    for (; j < taps; ++j) {
      sr += h[j] * xr[j];
      si += h[j] * xi[j];
    }
    out[m] = Complex(sr, si);
  }
}

}  // namespace

void DecimatingFir::Process(const Complex* in, int n, Complex* out) {
  assert(n >= 0 && n <= max_outputs_);
  const int hist = static_cast<int>(rev_.size()) - 1;
  const int count = n * down_;
  for (int i = 0; i < count; ++i) {
    re_[hist + i] = in[i].real();
    im_[hist + i] = in[i].imag();
  }
  // Output m uses inputs up to stream position m*D of this call, which sits at
  // index hist + m*D; with the reversed taps its window starts at m*D.
  DotPairs(rev_.data(), hist + 1, re_.data(), im_.data(), n, down_, out);
  std::memmove(re_.data(), re_.data() + count, sizeof(double) * hist);
  std::memmove(im_.data(), im_.data() + count, sizeof(double) * hist);
}

void IntToFloat(const int16_t* src, double* dst, int n) {
  for (int i = 0; i < n; ++i) dst[i] = src[i];
}

void FloatToInt(const double* src, int16_t* dst, int n) {
  for (int i = 0; i < n; ++i) {
    double v = std::nearbyint(src[i]);   // the default rounding mode: ties to even
    if (!(v >= -32768.0)) v = -32768.0;  // NaN goes to the bottom as well
    if (v > 32767.0) v = 32767.0;
    dst[i] = static_cast<int16_t>(v);
  }
}

int16_t MaxOf(const int16_t* src, int n) {
  int16_t best = src[0];
  for (int i = 1; i < n; ++i) best = std::max(best, src[i]);
  return best;
}

std::vector<double> HannWindow(int n) {
  std::vector<double> w(n);
  for (int i = 0; i < n; ++i) w[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1));
  return w;
}

}  // namespace zerun
