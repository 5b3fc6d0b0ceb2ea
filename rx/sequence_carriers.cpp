// The sequence decoder's steady carriers (sequence_decoder.h): the points
// of the spectrum that stand well above the noise in nearly every hop kept
// (UpdateLevels), and the carriers fitted to them, frequency and complex
// amplitude (FitCarrier), whose whole response to the symbol window is taken
// out of every hop's transform (TakeOutCarriers, SetBands).
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <optional>

#include "rx/carrier_notch.h"
#include "rx/sequence_decoder.h"

namespace zerun {
namespace {

// A hop whose value at a carrier's point stands this far above the carrier
// (over the noise) holds a tone too and is left out of the carrier's fit.
constexpr double kToneOut = 6.0;
// New carriers are looked for no nearer than this (FFT points) to one
// followed: the main lobe and first sidelobes of a carrier badly fitted.
constexpr double kNearCarrier = 8.0;
// Symbols of hops kept before a carrier is fitted.
constexpr int kMinCarrierSymbols = 8;

// v moved by whole periods p into -p/2..p/2.
double Wrap(double v, double p) {
  return v - p * std::floor(v / p + 0.5);
}

// The response of a symbol window of n samples, transformed at kFftLen
// points, to a carrier d points away: the sum over the n samples of
// e^(-2 pi i d k / kFftLen).
std::complex<double> WindowResponse(double d, int n) {
  constexpr int kFftLen = SequenceDecoder::kFftLen;
  const double s = std::sin(M_PI * d / kFftLen);
  const double mag = std::abs(s) < 1e-12 ? n : std::sin(M_PI * d * n / kFftLen) / s;
  return std::polar(mag, -M_PI * d * (n - 1) / kFftLen);
}

}  // namespace

void SequenceDecoder::SetBands() {
  for (int64_t h = std::max<int64_t>(0, newest_hop_ - kHopRing + 1); h <= newest_hop_; ++h)
    SetBand(HopAt(h), h);
}

bool SequenceDecoder::RawAt(int64_t h, int k, std::complex<double>* v) const {
  const Hop& hop = HopAt(h);
  const int j = k - hop.base;
  if (j < 0 || j >= kBand) return false;
  *v = std::complex<double>(hop.raw[static_cast<size_t>(j)]);
  return true;
}

std::complex<double> SequenceDecoder::TurnOver(int k, int64_t lag) const {
  const int64_t oldest = std::max<int64_t>(0, newest_hop_ - kHopRing + 1);
  std::complex<double> sum = 0.0;
  std::complex<double> a, b;
  for (int64_t h = oldest + lag; h <= newest_hop_; ++h)
    if (RawAt(h, k, &a) && RawAt(h - lag, k, &b)) sum += a * std::conj(b);
  return sum;
}

std::optional<double> SequenceDecoder::CarrierPoint(int k0) const {
  // The phase turns by 2 pi f N / 2048 over a symbol of N samples (f in FFT
  // points): the turn from each hop to the one a symbol later gives f modulo
  // 2048 / N, the point of the largest energy the rest. The turn over half
  // the hops kept then refines it.
  const int64_t oldest = std::max<int64_t>(0, newest_hop_ - kHopRing + 1);
  const std::complex<double> bySymbol = TurnOver(k0, kHopsPerSymbol);
  if (std::abs(bySymbol) == 0.0) return std::nullopt;
  const double period = static_cast<double>(kFftLen) / symbol_len_;
  double f = k0 + Wrap(std::arg(bySymbol) / (2.0 * M_PI) * period - k0, period);
  const int64_t lag = (newest_hop_ - oldest) / 2;
  if (lag > kHopsPerSymbol) {
    const double samples = static_cast<double>(lag) * hop_len_;
    const double expected = 2.0 * M_PI * f / kFftLen * samples;
    const double rest = std::arg(TurnOver(k0, lag) * std::polar(1.0, -expected));
    f += rest / (2.0 * M_PI) * kFftLen / samples;
  }
  return f;
}

std::complex<double> SequenceDecoder::CarrierAmplitude(int k0, double turn, std::complex<double> r0,
                                                       int64_t ref) const {
  // The mean of the values turned back to the reference hop; then again
  // without the hops where a tone stands on the carrier.
  const int64_t oldest = std::max<int64_t>(0, newest_hop_ - kHopRing + 1);
  std::complex<double> amp = 0.0;
  for (int pass = 0; pass < 2; ++pass) {
    std::complex<double> sum = 0.0;
    int n = 0, all = 0;
    std::complex<double> v;
    for (int64_t h = oldest; h <= newest_hop_; ++h) {
      if (!RawAt(h, k0, &v)) continue;
      ++all;
      const std::complex<double> back = v * std::polar(1.0, -turn * static_cast<double>(h - ref));
      if (pass == 1 && std::norm(back - amp * r0) > kToneOut * HopAt(h).noise) continue;
      sum += back;
      ++n;
    }
    if (n == 0 || n * 2 < all) break;
    amp = sum / (static_cast<double>(n) * r0);
  }
  return amp;
}

bool SequenceDecoder::CarrierHolds(int k0, std::complex<double> carrier, double turn,
                                   int64_t ref) const {
  // In the older and in the newer half of the hops kept alike, it stands
  // out of the noise and takes out most of that point's energy: a tone that
  // the station held for a few symbols (idling before its text) is no
  // carrier, however steady it looked.
  const int64_t oldest = std::max<int64_t>(0, newest_hop_ - kHopRing + 1);
  std::array<double, 2> before{}, after{};
  std::array<int, 2> n{};
  std::complex<double> v;
  const int64_t middle = oldest + (newest_hop_ - oldest) / 2;
  for (int64_t h = oldest; h <= newest_hop_; ++h) {
    if (!RawAt(h, k0, &v)) continue;
    const double noise = HopAt(h).noise;
    const size_t half = h > middle;
    before[half] += std::norm(v) / noise;
    after[half] +=
        std::norm(v - carrier * std::polar(1.0, turn * static_cast<double>(h - ref))) / noise;
    ++n[half];
  }
  for (size_t half = 0; half < 2; ++half)
    if (n[half] < kHopsPerSymbol * kMinCarrierSymbols / 2 ||
        before[half] < CarrierNotch::kSteady * n[half] || after[half] > 0.5 * before[half])
      return false;
  return true;
}

bool SequenceDecoder::FitCarrier(Carrier* c) const {
  const int k0 = static_cast<int>(std::lround(c->point));
  const std::optional<double> point = CarrierPoint(k0);
  if (!point) return false;
  const double f = *point;
  const double turn = 2.0 * M_PI * f / kFftLen * hop_len_;
  const std::complex<double> r0 = WindowResponse(k0 - f, symbol_len_);
  const int64_t ref = newest_hop_;
  const std::complex<double> amp = CarrierAmplitude(k0, turn, r0, ref);
  if (!CarrierHolds(k0, amp * r0, turn, ref)) return false;
  c->point = f;
  c->amp = amp;
  c->ref = ref;
  c->turn = turn;
  c->response.resize(kFftLen);
  for (int k = 0; k < kFftLen; ++k)
    c->response[static_cast<size_t>(k)] =
        std::complex<float>(WindowResponse(Wrap(k - f, kFftLen), symbol_len_));
  return true;
}

void SequenceDecoder::TakeOutCarriers() {
  // The carriers followed, fitted again to the hops kept now; a carrier that
  // has gone fails its fit and is dropped.
  const bool had = !carriers_.empty();
  std::erase_if(carriers_, [&](Carrier& c) { return !FitCarrier(&c); });
  // The noise of a hop is that of its transform less the carriers: each fit
  // above used the noise of the last, which holds.
  if (had || !carriers_.empty()) SetBands();
  UpdateLevels();
  // A steady point that the carriers followed do not explain: a new carrier
  // whose peak is the point of the highest level.
  while (carrier_points_ > 0 && static_cast<int>(carriers_.size()) < kMaxCarriers) {
    const int base = kFftCentre + centre_ - kBand / 2;
    int peak = -1;
    float top = 1.0f;
    for (int i = 0; i < kBand; ++i) {
      const int k = base + i;
      const float level = level_[static_cast<size_t>(k & (kFftLen - 1))];
      if (level <= top) continue;
      bool near = false;
      for (const Carrier& c : carriers_) near |= std::abs(k - c.point) < kNearCarrier;
      if (near) continue;
      top = level;
      peak = k;
    }
    Carrier c;
    c.point = peak;
    if (peak < 0 || !FitCarrier(&c)) break;
    carriers_.push_back(std::move(c));
    SetBands();
    UpdateLevels();
  }
}

void SequenceDecoder::UpdateLevels() {
  // A point is a steady carrier when its energy stands above three times the
  // mean noise in three quarters of the hops kept (up to 17 symbols, at least
  // 4) and never falls far below its usual level. Noise alone stays that high
  // in one hop of twenty; a tone of the signal, which moves every symbol,
  // holds a point at most every other symbol (a repeated character whose two
  // steps add to 17) or while the station idles.
  constexpr float kSteady = CarrierNotch::kSteady;
  constexpr int64_t kMinHops = 4 * kHopsPerSymbol;
  carrier_points_ = 0;
  const int64_t oldest = std::max<int64_t>(0, newest_hop_ - kHopRing + 1);
  if (newest_hop_ - oldest + 1 < kMinHops) return;
  const int base = kFftCentre + centre_ - kBand / 2;
  for (int i = 0; i < kBand; ++i) {
    const int f = base + i;
    float& level = level_[static_cast<size_t>(f & (kFftLen - 1))];
    level = 1.0f;
    // Most points are noise: they leave at the first quarter of low values.
    const int64_t kept = newest_hop_ - oldest + 1;
    int64_t lows = 0;
    for (int64_t h = newest_hop_; h >= oldest && lows * 4 <= kept; --h) {
      const Hop& hop = HopAt(h);
      const int j = f - hop.base;
      lows += j < 0 || j >= kBand || hop.band[static_cast<size_t>(j)] < kSteady;
    }
    if (lows * 4 > kept) continue;
    values_.clear();
    double sum = 0.0;
    for (int64_t h = oldest; h <= newest_hop_; ++h) {
      const Hop& hop = HopAt(h);
      const int j = f - hop.base;
      if (j < 0 || j >= kBand) continue;
      values_.push_back(hop.band[static_cast<size_t>(j)]);
      sum += hop.band[static_cast<size_t>(j)];
    }
    if (static_cast<int64_t>(values_.size()) < kMinHops) continue;
    // Steady, too: near a strong signal every point stands above the noise,
    // but rises and falls by far more as the tones move.
    if (!IsSteadyCarrier(values_)) continue;
    // Its level: noise plus the carrier's mean energy.
    level = std::max(1.0f, static_cast<float>(sum / static_cast<double>(values_.size())));
    ++carrier_points_;
  }
  // The timing sees the carriers as found now, in the hops kept too.
  if (carrier_points_ > 0 || had_carrier_) RefreshTiming();
  had_carrier_ = carrier_points_ > 0;
}

}  // namespace zerun
