#include "rx/symbol_finder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <deque>
#include <numbers>
#include <optional>

#include "core/speed_params.h"
#include "core/tone_code.h"
#include "rx/squelch.h"

namespace zerun {
namespace {

constexpr int kStep = kBinsPerTone;   // bins a tone step
constexpr int kReach = 24;            // a candidate's tones: centre +- 8 steps
constexpr double kSegmentHz = 172.0;  // the span whose median sets its noise
// A bin whose long average stands this far above the noise, and that holds
// a third of it in most transforms, holds a carrier (or its leakage); a
// strong signal's tones raise their bins' averages as far, but each is held
// in a few transforms only.
constexpr float kCarrier = 3.0f;
constexpr float kSteady = 0.5f;  // share of the remembered transforms
// The power either side of a candidate at which it lies in a wider signal:
// 0.75 to 2.75 Hz away at Slow (a whole tone step of a Fast one, whose
// power gathers around its tones), 4 to 8 Hz at Normal (past its own
// tones, within a Fast signal's); noise gives 1 within about 0.05.
struct Ring {
  double centreHz, halfHz;
};
Ring RingOf(int speedSel) {
  return speedSel == kSlow ? Ring{1.75, 1.0} : Ring{6.0, 2.0};
}
constexpr double kWideExcess = 1.3;
// A strong signal of this speed raises that power too, by the leakage of
// its tones: at Slow, a 0 dB call's was at most 0.0009 of its strongest
// tone in the transforms that count, where a Normal call's tones around it
// gave at least 0.0022 and a Fast call's 0.07. Only power above this share
// of the candidate's strongest tone tells a wider signal.
constexpr float kLeak = 0.001f;
// Centres a whole number of steps from the surest whose statistic is this
// share of its own hold the same tones.
constexpr double kPlateau = 0.9;
// Transforms each bin's average remembers: 16 symbols.
constexpr int kMemory = 64;
// The statistic is taken over this many symbols and over the last half of
// them, so that a strong signal is found sooner; each has its threshold on
// the mean of the maxima in units of the noise, set from noise. At Slow two
// hours of it, one with two strong carriers, gave at most 9.1 over four
// symbols and 6.7 over eight; at Normal, whose hour holds eight times the
// symbols in an eighth of the bins, four hours (three with two carriers)
// gave 8.95 and 7.36.
constexpr int kSymbols = 8;
using Thresholds = std::array<std::pair<int, double>, 2>;
constexpr Thresholds kSlowThresholds{{{4, 9.6}, {8, 7.1}}};
constexpr Thresholds kNormalThresholds{{{4, 9.6}, {8, 7.8}}};
const Thresholds& ThresholdsOf(int speedSel) {
  return speedSel == kSlow ? kSlowThresholds : kNormalThresholds;
}
constexpr int kKept = 4 * kSymbols;  // transforms kept: four a symbol

}  // namespace

SymbolFinder::SymbolFinder(int speedSel, double fromHz, double toHz)
    : speed_sel_(speedSel == kSlow ? kSlow : kNormal),
      length_(512 * Derive(speed_sel_, false).decimFactor),
      hop_(length_ / 4),
      bin_hz_(static_cast<double>(kSampleRate) / length_),
      ring_bins_(static_cast<int>(RingOf(speed_sel_).centreHz / bin_hz_)),
      ring_half_(static_cast<int>(RingOf(speed_sel_).halfHz / bin_hz_)),
      segment_(static_cast<int>(kSegmentHz / bin_hz_)),
      fft_(length_ / 2),
      ring_(static_cast<size_t>(length_), 0) {
  lo_bin_ = std::max(kReach + 1, static_cast<int>(fromHz / bin_hz_));
  hi_bin_ = std::min(length_ / 2 - kReach - 1, static_cast<int>(toHz / bin_hz_) + 1);
  hi_bin_ = std::max(hi_bin_, lo_bin_);
  const size_t bins = static_cast<size_t>(hi_bin_ - lo_bin_ + 1 + 2 * kReach);
  power_.assign(bins, 0.0f);
  average_.assign(bins, 0.0f);
  steady_.assign(bins, 0.0f);
  maxima_.assign(kKept, {});
  tops_.assign(kKept, {});
}

bool SymbolFinder::Add(const int16_t* samples, int n) {
  bool made = false;
  for (int i = 0; i < n; ++i) {
    ring_[static_cast<size_t>(taken_ % length_)] = samples[i];
    ++taken_;
    if (taken_ >= length_ && taken_ % hop_ == 0) {
      Transform();
      made = true;
    }
  }
  return made;
}

void SymbolFinder::Transform() {
  TakePower();
  LevelToNoise();
  TakeAround();
  MarkCarrierZones();
  LevelCarriers();
  TakeMaxima();
  ++transforms_;
}

void SymbolFinder::TakePower() {
  // Two real samples a complex one: the even and odd samples' transforms
  // are taken apart again below.
  std::complex<double>* z = fft_.Data();
  const int64_t first = taken_ - length_;
  for (int i = 0; i < length_ / 2; ++i) {
    const auto at = [&](int64_t s) {
      return static_cast<double>(ring_[static_cast<size_t>(s % length_)]);
    };
    z[i] = {at(first + 2 * i), at(first + 2 * i + 1)};
  }
  fft_.Forward();
  const int m = length_ / 2;
  const int from = lo_bin_ - kReach;
  for (size_t j = 0; j < power_.size(); ++j) {
    const int k = from + static_cast<int>(j);
    const std::complex<double> a = z[k], b = std::conj(z[(m - k) % m]);
    const std::complex<double> even = 0.5 * (a + b);
    const std::complex<double> odd = std::complex<double>(0.0, -0.5) * (a - b);
    const std::complex<double> x =
        even + std::polar(1.0, -2.0 * std::numbers::pi * k / length_) * odd;
    power_[j] = static_cast<float>(std::norm(x));
  }
}

void SymbolFinder::LevelToNoise() {
  // Relative to the noise of each segment: the median of an exponential
  // variable is ln 2 of its mean.
  std::vector<float> part;
  for (size_t s = 0; s < power_.size(); s += static_cast<size_t>(segment_)) {
    const size_t e = std::min(power_.size(), s + static_cast<size_t>(segment_));
    part.assign(power_.begin() + static_cast<long>(s), power_.begin() + static_cast<long>(e));
    auto mid = part.begin() + static_cast<long>(part.size() / 2);
    std::nth_element(part.begin(), mid, part.end());
    const float noise = std::max(*mid / std::numbers::ln2_v<float>, 1e-20f);
    for (size_t j = s; j < e; ++j) power_[j] /= noise;
  }
}

void SymbolFinder::TakeAround() {
  // A signal of a faster speed spreads its power wider than one of this
  // speed: where the power a little way either side of a bin stands clearly
  // above the noise, and above the leakage of the candidate's own tones,
  // the bin lies in a wider signal and no signal of this speed is looked
  // for there in this transform.
  std::vector<double>& sums = sums_;
  sums.assign(power_.size() + 1, 0.0);
  for (size_t j = 0; j < power_.size(); ++j) sums[j + 1] = sums[j] + power_[j];
  const auto mean = [&](int from, int to) {
    from = std::clamp(from, 0, static_cast<int>(power_.size()));
    to = std::clamp(to, from + 1, static_cast<int>(power_.size()));
    return (sums[static_cast<size_t>(to)] - sums[static_cast<size_t>(from)]) / (to - from);
  };
  std::vector<float>& around = around_;
  around.assign(power_.size(), 0.0f);
  for (int j = 0; j < static_cast<int>(power_.size()); ++j) {
    around[static_cast<size_t>(j)] =
        static_cast<float>(0.5 * (mean(j - ring_bins_ - ring_half_, j - ring_bins_ + ring_half_) +
                                  mean(j + ring_bins_ - ring_half_, j + ring_bins_ + ring_half_)));
  }
}

void SymbolFinder::MarkCarrierZones() {
  // A carrier fills the averages of its bins and of the skirt its leakage
  // reaches: a bin k bins away holds about 1 / (pi k)^2 of its power.
  std::vector<float>& zone = zone_;
  zone.assign(power_.size(), 0.0f);
  const int n = static_cast<int>(power_.size());
  int until = -1;
  auto carrier = [&](int j) {
    return average_[static_cast<size_t>(j)] > kCarrier && steady_[static_cast<size_t>(j)] > kSteady;
  };
  for (int j = 0; j < n; ++j) {  // reach to the right
    if (carrier(j))
      until =
          std::max(until, j + static_cast<int>(std::sqrt(average_[static_cast<size_t>(j)])) + 1);
    if (j <= until) zone[static_cast<size_t>(j)] = 1.0f;
  }
  int from = n;
  for (int j = n - 1; j >= 0; --j) {  // and to the left
    if (carrier(j))
      from = std::min(from, j - static_cast<int>(std::sqrt(average_[static_cast<size_t>(j)])) - 1);
    if (j >= from) zone[static_cast<size_t>(j)] = 1.0f;
  }
}

void SymbolFinder::LevelCarriers() {
  // Near a steady carrier, each bin over its long average: power less the
  // average would keep the beat of the carrier with the noise. A signal's
  // tones, each held a symbol in turn, raise their averages by a fraction
  // and are left alone.
  const float gain = 1.0f / static_cast<float>(std::min<int64_t>(transforms_ + 1, kMemory));
  raw_.assign(power_.begin(), power_.end());  // before a carrier's zone is levelled
  for (size_t j = 0; j < power_.size(); ++j) {
    const float p = power_[j];
    power_[j] = transforms_ == 0 ? 0.0f : zone_[j] > 0.0f ? p / std::max(average_[j], 1.0f) : p;
    steady_[j] += gain * ((p * 3.0f >= average_[j] ? 1.0f : 0.0f) - steady_[j]);
    average_[j] += gain * (p - average_[j]);
  }
}

void SymbolFinder::TakeMaxima() {
  // The strongest of each candidate's 17 tones (a sliding maximum over
  // every third bin), kept in 1/64ths.
  std::vector<uint16_t>& out = maxima_[static_cast<size_t>(transforms_ % kKept)];
  std::vector<uint8_t>& tops = tops_[static_cast<size_t>(transforms_ % kKept)];
  out.assign(static_cast<size_t>(hi_bin_ - lo_bin_ + 1), 0);
  tops.assign(out.size(), 0);
  const int span = kToneCount;  // tones a candidate's window holds
  for (int r = 0; r < kStep; ++r) {
    std::deque<int> window;  // indices into power_, every third
    int count = 0;
    for (int j = r; j < static_cast<int>(power_.size()); j += kStep, ++count) {
      while (!window.empty() &&
             power_[static_cast<size_t>(window.back())] <= power_[static_cast<size_t>(j)])
        window.pop_back();
      window.push_back(j);
      if (window.front() <= j - span * kStep) window.pop_front();
      if (count + 1 < span) continue;
      // The window closes the tones of the candidate whose centre tone lies
      // 8 tones back.
      const int centre = j - (span / 2) * kStep - kReach;  // candidate index
      if (centre < 0 || centre >= static_cast<int>(out.size())) continue;
      const float top = power_[static_cast<size_t>(window.front())];
      const float ring = around_[static_cast<size_t>(centre + kReach)];
      const bool wide =
          ring > kWideExcess && ring > kLeak * raw_[static_cast<size_t>(window.front())];
      const float v = wide ? 0.0f : std::clamp(top * 64.0f, 0.0f, 65535.0f);
      out[static_cast<size_t>(centre)] = static_cast<uint16_t>(v);
      tops[static_cast<size_t>(centre)] =
          static_cast<uint8_t>((window.front() - centre - kReach) / kStep + kCentreTone);
    }
  }
}

double SymbolFinder::Sure(size_t i, int n) const {
  const Thresholds& t = ThresholdsOf(speed_sel_);
  const double threshold = n == t[0].first ? t[0].second : t[1].second;
  double sum = 0.0;
  for (int s = 0; s < n; ++s) {
    const int64_t t = transforms_ - 1 - 4 * s;
    sum += maxima_[static_cast<size_t>(t % kKept)][i];
  }
  return sum / 64.0 / n / threshold;
}

std::vector<SymbolCandidate> SymbolFinder::Candidates() const {
  std::vector<SymbolCandidate> out;
  const Thresholds& thresholds = ThresholdsOf(speed_sel_);
  if (transforms_ < 2 + 4 * (thresholds[0].first - 1)) return out;
  // The first transform's maxima are of nothing (no average yet).
  const size_t count = maxima_[static_cast<size_t>((transforms_ - 1) % kKept)].size();
  std::vector<std::pair<double, int>> sure(count, {0.0, 0});
  for (const auto& [n, threshold] : thresholds) {
    if (transforms_ < 2 + 4 * (n - 1)) continue;
    for (size_t i = 0; i < count; ++i) {
      const double s = Sure(i, n);
      if (s > sure[i].first) sure[i] = {s, n};
    }
  }
  // One candidate per signal: the surest within 16 steps either way (a
  // signal's tones fill the windows of its neighbours too).
  std::vector<size_t> order;
  for (size_t i = 0; i < count; ++i)
    if (sure[i].first >= 1.0) order.push_back(i);
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return sure[a].first > sure[b].first; });
  std::vector<size_t> taken;
  for (size_t i : order) {
    bool near = false;
    for (size_t t : taken) near |= (i > t ? i - t : t - i) < size_t{16 * kStep};
    if (near) continue;
    taken.push_back(i);
    // A call of a few characters uses some of the 17 tones, and every
    // centre whose window holds them all scores alike: the centre is the
    // one its transmission's frame tells (at Slow), or else taken in the
    // middle of those, whole steps either side of the surest.
    const double level = kPlateau * sure[i].first;
    int lo = 0, hi = 0;
    while (lo > -8 && static_cast<long>(i) + (lo - 1) * kStep >= 0 &&
           sure[i + static_cast<size_t>((lo - 1) * kStep)].first >= level)
      --lo;
    while (hi < 8 && i + static_cast<size_t>((hi + 1) * kStep) < count &&
           sure[i + static_cast<size_t>((hi + 1) * kStep)].first >= level)
      ++hi;
    // (At Normal, whose short calls a second trial reaches from a word over
    // more symbols, the frame's centre read more characters wrong: 7.6 %
    // of the sweep's at -31 dB against none.)
    const std::optional<int> frame = speed_sel_ == kSlow ? FrameTone(i) : std::nullopt;
    const double mid = frame ? *frame - kCentreTone : 0.5 * (lo + hi);
    const double bin = lo_bin_ + static_cast<double>(i) + mid * kStep;
    out.push_back({bin * bin_hz_, sure[i].first, sure[i].second, frame.has_value()});
  }
  return out;
}

std::optional<int> SymbolFinder::FrameTone(size_t i) const {
  // The symbols of the newest alignment, oldest first: the strongest tone
  // of candidate i's window in each, and whether it stood out.
  std::array<int, kSymbols> tone{};
  std::array<bool, kSymbols> strong{};
  size_t n = 0;
  for (int s = kSymbols - 1; s >= 0; --s) {
    const int64_t t = transforms_ - 1 - 4 * s;
    if (t < 1) continue;  // the first transform's maxima are of nothing
    const size_t k = static_cast<size_t>(t % kKept);
    tone[n] = tops_[k][i];
    strong[n] = maxima_[k][i] >= Squelch::kStrongPeak * 64;
    ++n;
  }
  // The transmission's own frame: a tone held two symbols running is the
  // centre tone, where a station idles (no tone repeats within a character
  // nor from one to the next); else the first tone that stands out after
  // two that did not is the start tone, also the centre tone (a weak symbol
  // within a call is seldom followed by another). Every tone that stands
  // out must lie within 8 steps of it.
  std::optional<int> centre;
  for (size_t s = 0; s + 1 < n && !centre; ++s)
    if (strong[s] && strong[s + 1] && tone[s] == tone[s + 1]) centre = tone[s];
  for (size_t s = 2; s + 1 < n && !centre; ++s)
    if (strong[s] && !strong[s - 1] && !strong[s - 2]) centre = tone[s];
  if (!centre) return std::nullopt;
  for (size_t s = 0; s < n; ++s)
    if (strong[s] && std::abs(tone[s] - *centre) > kCentreTone) return std::nullopt;
  return centre;
}

double SymbolFinder::Loudest(int symbols) const {
  double loudest = 0.0;
  const Thresholds& thresholds = ThresholdsOf(speed_sel_);
  if (transforms_ < 2 + 4 * (thresholds[0].first - 1)) return loudest;
  const size_t count = maxima_[static_cast<size_t>((transforms_ - 1) % kKept)].size();
  for (const auto& [n, threshold] : thresholds) {
    if (transforms_ < 2 + 4 * (n - 1) || (symbols != 0 && symbols != n)) continue;
    for (size_t i = 0; i < count; ++i) loudest = std::max(loudest, Sure(i, n));
  }
  return loudest;
}

}  // namespace zerun
