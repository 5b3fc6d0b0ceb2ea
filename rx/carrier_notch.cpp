#include "rx/carrier_notch.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zerun {
bool IsSteadyCarrier(std::vector<float>& energies) {
  auto quarter = energies.begin() + energies.size() / 4;
  std::nth_element(energies.begin(), quarter, energies.end());
  const float low = *quarter;
  if (low < CarrierNotch::kSteady) return false;
  auto upper = energies.begin() + energies.size() * 3 / 4;
  std::nth_element(quarter, upper, energies.end());
  return low >= CarrierNotch::kSteadyRatio * *upper;
}

double LogI0(double x) {
  if (x < 3.0) {
    const double q = x * x / 4.0;
    return std::log1p(q * (1.0 + q / 4.0 * (1.0 + q / 9.0 * (1.0 + q / 16.0))));
  }
  return x - 0.5 * std::log(2.0 * M_PI * x) + std::log1p(1.0 / (8.0 * x));
}

CarrierNotch::CarrierNotch(int bins, int blocksPerSymbol)
    : bins_(std::max(bins, 1)),
      per_symbol_(std::max(blocksPerSymbol, 1)),
      snapshots_(static_cast<size_t>(kSnapshots) * static_cast<size_t>(bins_)),
      level_(static_cast<size_t>(bins_)),
      e_(static_cast<size_t>(bins_)) {
  values_.reserve(kSnapshots);
  Reset();
}

void CarrierNotch::Reset() {
  calls_ = 0;
  taken_ = 0;
  std::fill(level_.begin(), level_.end(), 0.0f);
  carrier_bins_ = 0;
  snr_ = 4.0;
}

void CarrierNotch::SetBlocksPerSymbol(int blocksPerSymbol) {
  per_symbol_ = std::max(blocksPerSymbol, 1);
}

bool CarrierNotch::IsCarrier(int bin) const {
  return bin >= 0 && bin < bins_ && level_[static_cast<size_t>(bin)] > 0.0f;
}

double CarrierNotch::ToneLlr(double e, double c, double s) {
  if (c <= 0.0) return LogI0(2.0 * std::sqrt(s * e)) - s;
  const double without = LogI0(2.0 * std::sqrt(e * c)) - c;
  // The tone adds to the carrier at a phase equally likely anywhere: the
  // average over 16 phases (8 of the half turn; the other half mirrors it).
  constexpr int kPhases = 8;
  std::array<double, kPhases> with{};
  for (int k = 0; k < kPhases; ++k) {
    const double r2 =
        std::max(0.0, c + s + 2.0 * std::sqrt(c * s) * std::cos(M_PI * (k + 0.5) / kPhases));
    with[k] = LogI0(2.0 * std::sqrt(e * r2)) - r2;
  }
  const double top = *std::max_element(with.begin(), with.end());
  double sum = 0.0;
  for (double v : with) sum += std::exp(v - top);
  return top + std::log(sum / kPhases) - without;
}

double CarrierNotch::PlainEnergyFor(double llr) const {
  // The plain ratio grows with the energy: halve the interval 40 times.
  double lo = 0.0, hi = 1.0;
  while (ToneLlr(hi, 0.0, snr_) < llr && hi < 1e12) hi *= 4.0;
  for (int i = 0; i < 40; ++i) {
    const double mid = 0.5 * (lo + hi);
    (ToneLlr(mid, 0.0, snr_) < llr ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

void CarrierNotch::TakeSnapshot(const std::vector<float>& e, int count) {
  float* row = snapshots_.data() + static_cast<size_t>(taken_ % kSnapshots) * bins_;
  std::copy(e.begin(), e.begin() + count, row);
  std::fill(row + count, row + bins_, 0.0f);
  ++taken_;
  carrier_bins_ = 0;
  const int kept = std::min(taken_, kSnapshots);
  for (int k = 0; k < bins_; ++k) {
    float& level = level_[static_cast<size_t>(k)];
    level = 0.0f;
    if (kept < kMinSnapshots || k >= count) continue;
    values_.clear();
    double sum = 0.0;
    for (int j = 0; j < kept; ++j) {
      const float v = snapshots_[static_cast<size_t>(j) * bins_ + k];
      values_.push_back(v);
      sum += v;
    }
    if (!IsSteadyCarrier(values_)) continue;
    // The carrier's own energy: the mean less the noise.
    level = std::max(0.5f, static_cast<float>(sum / kept) - 1.0f);
    ++carrier_bins_;
  }
}

void CarrierNotch::ApplyToPowers(float* power, int count) {
  count = std::clamp(count, 0, bins_);
  if (count == 0) return;
  // The noise: the median of a noise-only spectrum is ln 2 times its mean.
  std::copy(power, power + count, e_.begin());
  auto mid = e_.begin() + count / 2;
  std::nth_element(e_.begin(), mid, e_.begin() + count);
  const double noise = std::max(static_cast<double>(*mid) / M_LN2, 1e-30);
  for (int k = 0; k < count; ++k) e_[static_cast<size_t>(k)] = static_cast<float>(power[k] / noise);

  if (++calls_ >= per_symbol_) {
    calls_ = 0;
    TakeSnapshot(e_, count);
  }
  double top = 0.0;
  for (int k = 0; k < count; ++k)
    if (!IsCarrier(k)) top = std::max(top, static_cast<double>(e_[static_cast<size_t>(k)]));
  snr_ = 0.9 * snr_ + 0.1 * std::clamp(top - 1.0, 1.0, 1e6);

  for (int k = 0; k < count; ++k) {
    if (!IsCarrier(k)) continue;
    const double llr = ToneLlr(e_[static_cast<size_t>(k)], level_[static_cast<size_t>(k)], snr_);
    power[k] = static_cast<float>(PlainEnergyFor(llr) * noise);
  }
}

void CarrierNotch::ApplyToMagnitudes(float* magnitude, int count) {
  count = std::clamp(count, 0, bins_);
  for (int k = 0; k < count; ++k) magnitude[k] *= magnitude[k];
  ApplyToPowers(magnitude, count);
  for (int k = 0; k < count; ++k) magnitude[k] = std::sqrt(magnitude[k]);
}

}  // namespace zerun
