#include "rx/band_finder.h"

#include <algorithm>
#include <cmath>

#include "core/dsp.h"
#include "core/speed_params.h"

namespace zerun {
namespace {

constexpr int kWideHalf = 26;   // the Fast box: centre +- 8 steps of 3 bins, +- 2 bins
constexpr int kNarrowHalf = 4;  // the narrow box: +- 2.7 Hz
// Memories of the two averages, in frames: about 18 s for the wide boxes,
// about two minutes for the narrow ones, whose signals have symbols of 6 to
// 12 s (and Slow ones of 95 s).
constexpr double kShortMemory = 24.0;
constexpr double kLongMemory = 160.0;
// A box is a candidate when its mean excess stands this many standard
// deviations of noise above zero.
constexpr double kSigmas = 5.0;
// The part of a box's excess that the narrow box at its centre holds, below
// which a narrow candidate inside a wide one is one of its tones.
constexpr double kNarrowShare = 0.5;

// The standard deviation of a box's mean excess in noise: an average of
// frames (neighbouring frames overlap by half and share a third of their
// noise) over bins (a Hann window's neighbouring bins share half theirs).
double BoxSigma(int64_t frames, double memory, int bins) {
  const double n = 0.7 * std::min(static_cast<double>(frames), memory);
  return 1.0 / std::sqrt(n * bins / 1.5);
}

}  // namespace

BandFinder::BandFinder(double fromHz, double toHz)
    : fft_(kFrame),
      window_(HannWindow(kFrame)),
      average_(kFrame / 2 + 1, 0.0),
      long_(kFrame / 2 + 1, 0.0) {
  pending_.reserve(kFrame);
  // Boxes reach past the band's edges by their half width.
  lo_bin_ = std::max(kWideHalf + 1, BinOf(fromHz));
  hi_bin_ = std::min(kFrame / 2 - kWideHalf - 1, BinOf(toHz));
  hi_bin_ = std::max(hi_bin_, lo_bin_);
  noise_.assign(static_cast<size_t>(kFrame / 2 / kSegment + 1), 1.0);
  long_noise_ = noise_;
}

bool BandFinder::Add(const int16_t* samples, int n, int* consumed) {
  for (int i = 0; i < n; ++i) {
    pending_.push_back(samples[i]);
    if (static_cast<int>(pending_.size()) == kFrame) {
      Frame();
      pending_.erase(pending_.begin(), pending_.begin() + kFrame / 2);
      *consumed = i + 1;
      return true;
    }
  }
  *consumed = n;
  return false;
}

void BandFinder::Frame() {
  Complex* x = fft_.Data();
  for (int i = 0; i < kFrame; ++i) x[i] = Complex(pending_[i] * window_[i], 0.0);
  fft_.Forward();
  ++frames_;
  // The memory grows from the first frame, so that the average is one from
  // the start.
  const double a = 1.0 / std::min(static_cast<double>(frames_), kShortMemory);
  const double b = 1.0 / std::min(static_cast<double>(frames_), kLongMemory);
  for (int k = 0; k <= kFrame / 2; ++k) {
    const double p = std::norm(x[k]);
    average_[k] += a * (p - average_[k]);
    long_[k] += b * (p - long_[k]);
  }
  UpdateNoise(average_, &noise_);
  UpdateNoise(long_, &long_noise_);
}

void BandFinder::UpdateNoise(const std::vector<double>& average, std::vector<double>* noise) const {
  // Each segment's noise: the median of the average over it and two
  // segments either side, divided by ln 2 (the median of an exponential
  // variable's average is near its mean once many frames are averaged; with
  // few, a little below: a few more candidates, which their trials reject).
  std::vector<double> v;
  const int segLo = std::max(0, (lo_bin_ - kWideHalf) / kSegment);
  const int segHi = std::min(static_cast<int>(noise_.size()) - 1, (hi_bin_ + kWideHalf) / kSegment);
  for (int s = segLo; s <= segHi; ++s) {
    const int a = std::max(1, (s - 2) * kSegment), b = std::min(kFrame / 2, (s + 3) * kSegment);
    v.assign(average.begin() + a, average.begin() + b);
    auto mid = v.begin() + static_cast<long>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    const double ln2Share = frames_ >= 8 ? 1.0 : M_LN2;
    (*noise)[static_cast<size_t>(s)] = std::max(*mid / ln2Share, 1e-30);
  }
}

double BandFinder::Noise(const std::vector<double>& noise, int bin) {
  const int s = std::clamp(bin / kSegment, 0, static_cast<int>(noise.size()) - 1);
  return noise[static_cast<size_t>(s)];
}

std::vector<BandCandidate> BandFinder::Candidates(
    const std::vector<std::pair<double, double>>& masked) const {
  std::vector<BandCandidate> out;
  if (frames_ < 8) return out;
  const int n = kFrame / 2 + 1;
  // Excess over the noise of each average, and running sums for the boxes.
  std::vector<double> e(static_cast<size_t>(n), 0.0), el(static_cast<size_t>(n), 0.0);
  std::vector<double> cum(static_cast<size_t>(n) + 1, 0.0), cuml(static_cast<size_t>(n) + 1, 0.0);
  for (int k = 1; k < n; ++k) {
    e[k] = average_[k] / Noise(noise_, k) - 1.0;
    el[k] = long_[k] / Noise(long_noise_, k) - 1.0;
  }
  for (auto [loHz, hiHz] : masked) {
    for (int k = std::max(1, BinOf(loHz)); k <= std::min(n - 1, BinOf(hiHz)); ++k)
      e[k] = el[k] = 0.0;
  }
  for (int k = 0; k < n; ++k) {
    cum[k + 1] = cum[k] + e[k];
    cuml[k + 1] = cuml[k] + el[k];
  }
  auto box = [&](const std::vector<double>& c, int k, int half) {
    const int a = std::max(0, k - half), b = std::min(n - 1, k + half);
    return (c[b + 1] - c[a]) / (b - a + 1);
  };
  const double wideSigma = BoxSigma(frames_, kShortMemory, 2 * kWideHalf + 1);
  const double narrowSigma = BoxSigma(frames_, kLongMemory, 2 * kNarrowHalf + 1);
  const double longWideSigma = BoxSigma(frames_, kLongMemory, 2 * kWideHalf + 1);
  const int lo = lo_bin_ - kWideHalf, hi = hi_bin_ + kWideHalf;
  std::vector<double> wide(static_cast<size_t>(n), 0.0), narrow(static_cast<size_t>(n), 0.0);
  for (int k = lo; k <= hi; ++k) {
    wide[k] = box(cum, k, kWideHalf) / wideSigma;
    narrow[k] = box(cuml, k, kNarrowHalf) / narrowSigma;
  }
  auto isPeak = [&](const std::vector<double>& v, int k, int reach) {
    for (int j = std::max(lo, k - reach); j <= std::min(hi, k + reach); ++j) {
      if (v[j] > v[k] || (v[j] == v[k] && j < k)) return false;
    }
    return true;
  };
  // The centre of the positive excess within half bins of k.
  auto centroid = [&](const std::vector<double>& v, int k, int half) {
    double sum = 0.0, moment = 0.0;
    for (int j = std::max(1, k - half); j <= std::min(n - 1, k + half); ++j) {
      const double w = std::max(0.0, v[j]);
      sum += w;
      moment += w * j;
    }
    return sum > 0 ? moment / sum : static_cast<double>(k);
  };
  // The share of the long average's excess in the wide box around k that
  // the narrow box holds.
  auto narrowShare = [&](int k) {
    const double w = box(cuml, k, kWideHalf) * (2 * kWideHalf + 1);
    return w > 0 ? box(cuml, k, kNarrowHalf) * (2 * kNarrowHalf + 1) / w : 1.0;
  };
  for (int k = lo_bin_; k <= hi_bin_; ++k) {
    if (wide[k] > kSigmas && isPeak(wide, k, kWideHalf)) {
      const int c = static_cast<int>(std::lround(centroid(e, k, kWideHalf)));
      if (narrowShare(c) < kNarrowShare) out.push_back({c * kBinHz, true, wide[k]});
    }
    if (narrow[k] > kSigmas && isPeak(narrow, k, 2 * kNarrowHalf)) {
      const bool insideWide = box(cuml, k, kWideHalf) / longWideSigma > kSigmas;
      if (!insideWide || narrowShare(k) >= kNarrowShare)
        out.push_back({centroid(el, k, kNarrowHalf) * kBinHz, false, narrow[k]});
    }
  }
  std::sort(out.begin(), out.end(),
            [](const BandCandidate& a, const BandCandidate& b) { return a.excess > b.excess; });
  return out;
}

}  // namespace zerun
