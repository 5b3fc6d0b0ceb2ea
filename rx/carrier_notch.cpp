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
  followed_.clear();
  calls_ = 0;
  taken_ = 0;
  std::fill(level_.begin(), level_.end(), 0.0f);
  carrier_bins_ = 0;
  snr_ = 4.0;
}

void CarrierNotch::SetBlocksPerSymbol(int blocksPerSymbol) {
  const int per = std::max(blocksPerSymbol, 1);
  if (per != per_symbol_) followed_.clear();  // its turns are counted in blocks
  per_symbol_ = per;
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

double CarrierNotch::Normalize(const float* power, int count) {
  // The noise: the median of a noise-only spectrum is ln 2 times its mean.
  std::copy(power, power + count, e_.begin());
  auto mid = e_.begin() + count / 2;
  std::nth_element(e_.begin(), mid, e_.begin() + count);
  const double noise = std::max(static_cast<double>(*mid) / M_LN2, 1e-30);
  for (int k = 0; k < count; ++k) e_[static_cast<size_t>(k)] = static_cast<float>(power[k] / noise);
  return noise;
}

void CarrierNotch::ApplyToPowers(float* power, int count) {
  count = std::clamp(count, 0, bins_);
  if (count == 0) return;
  const double noise = Normalize(power, count);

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

CarrierNotch::Followed CarrierNotch::NewFollowed(int bin) const {
  Followed f;
  f.bin = bin;
  f.past.assign(static_cast<size_t>(4 * per_symbol_ + 1), {});
  f.past_tone.assign(f.past.size(), 0);
  return f;
}

void CarrierNotch::FollowCarriers(int count) {
  for (Followed& f : followed_) ++f.missed;
  for (int k = 0; k < count; ++k) {
    const float level = level_[static_cast<size_t>(k)];
    if (level <= 0.0f || (k > 0 && level < level_[static_cast<size_t>(k - 1)]) ||
        (k + 1 < count && level <= level_[static_cast<size_t>(k + 1)]))
      continue;
    // A carrier between two bins may peak in either from one snapshot to the
    // next: it keeps the bin it was first followed at.
    auto same = std::find_if(followed_.begin(), followed_.end(),
                             [k](const Followed& f) { return std::abs(f.bin - k) <= 1; });
    if (same != followed_.end()) {
      same->missed = 0;
      continue;
    }
    if (static_cast<int>(followed_.size()) >= kMaxFollowed) continue;
    followed_.push_back(NewFollowed(k));
  }
  // A carrier that stops being steady for a few symbols is let go.
  std::erase_if(followed_, [](const Followed& f) { return f.missed > 2; });
}

double CarrierNotch::TurnOf(const Followed& f) const {
  // The turn over one block is ambiguous by nothing but noisy; over a symbol
  // and four symbols it is as many times as precise but ambiguous by whole
  // turns, which the shorter one settles.
  double turn = f.turns[0] > 0 ? std::arg(f.turn[0]) : 0.0;
  const int lags[3] = {1, per_symbol_, 4 * per_symbol_};
  for (int i = 1; i < 3; ++i) {
    if (f.turns[i] < 4 || lags[i] <= lags[i - 1]) continue;
    turn += std::remainder(std::arg(f.turn[i]) - lags[i] * turn, 2.0 * M_PI) / lags[i];
  }
  return turn;
}

void CarrierNotch::ApplyToTransform(const std::complex<double>* x, float* power, int count) {
  count = std::clamp(count, 0, bins_);
  if (count == 0) return;
  for (int k = 0; k < count; ++k) power[k] = static_cast<float>(std::norm(x[k]));
  const double noise = Normalize(power, count);
  if (++calls_ >= per_symbol_) {
    calls_ = 0;
    TakeSnapshot(e_, count);
    FollowCarriers(count);
  }

  // A tone stands on a carrier when its bin or one beside it is this far from
  // the carrier alone (in noise powers).
  constexpr double kToneOn = 8.0;
  constexpr double kRate = 1.0 / 32.0;  // the slowest weight of a new block in the fit
  clean_.assign(static_cast<size_t>(count), 0);
  for (Followed& f : followed_) {
    const int b = f.bin;
    if (b >= count) continue;
    const int lo = std::max(0, b - kReach), hi = std::min(count - 1, b + kReach);
    const std::complex<double> r = std::polar(1.0, TurnOf(f));
    std::complex<double> pred[2 * kReach + 1];
    double worst = 0.0;
    for (int j = lo; j <= hi; ++j) {
      pred[j - b + kReach] = f.part[j - b + kReach] * r;
      if (std::abs(j - b) <= 1)
        worst = std::max(worst, std::norm(x[j] - pred[j - b + kReach]) / noise);
    }
    const bool ready = f.blocks >= 2 * per_symbol_;
    const bool tone = ready && worst > kToneOn;
    // A carrier that has stopped (or a long run of one tone taken for one)
    // would leave its own image behind if subtracted: a block whose bin holds
    // far less than the carrier alone is left as it is.
    const bool gone = tone && std::norm(x[b]) < 0.25 * std::norm(pred[kReach]);
    if (ready && !gone) {
      for (int j = lo; j <= hi; ++j) {
        power[j] = static_cast<float>(std::norm(x[j] - pred[j - b + kReach]));
        clean_[static_cast<size_t>(j)] = 1;
      }
    }
    const int n = static_cast<int>(f.past.size());
    // The parts follow the carrier's turn whether or not this block adds to them.
    const double w = tone ? 0.0 : std::max(1.0 / (f.blocks + 1), kRate);
    for (int j = lo; j <= hi; ++j)
      f.part[j - b + kReach] = pred[j - b + kReach] + w * (x[j] - pred[j - b + kReach]);
    if (!tone) {
      const int lags[3] = {1, per_symbol_, 4 * per_symbol_};
      for (int i = 0; i < 3; ++i) {
        const int back = (f.blocks - lags[i] % n + n) % n;
        if (f.blocks < lags[i] || f.past_tone[static_cast<size_t>(back)]) continue;
        const double wt = std::max(1.0 / (++f.turns[i]), kRate);
        f.turn[i] += wt * (x[b] * std::conj(f.past[static_cast<size_t>(back)]) - f.turn[i]);
      }
      f.held = 0;
    } else if (++f.held > 4 * per_symbol_) {
      // Not a tone for this long but the carrier changed: fitted anew.
      f = NewFollowed(b);
      continue;
    }
    f.past[static_cast<size_t>(f.blocks % n)] = x[b];
    f.past_tone[static_cast<size_t>(f.blocks % n)] = tone ? 1 : 0;
    ++f.blocks;
  }

  double top = 0.0;
  for (int k = 0; k < count; ++k)
    if (!IsCarrier(k) || clean_[static_cast<size_t>(k)]) top = std::max(top, power[k] / noise);
  snr_ = 0.9 * snr_ + 0.1 * std::clamp(top - 1.0, 1.0, 1e6);

  for (int k = 0; k < count; ++k) {
    if (!IsCarrier(k) || clean_[static_cast<size_t>(k)]) continue;
    const double llr = ToneLlr(e_[static_cast<size_t>(k)], level_[static_cast<size_t>(k)], snr_);
    power[k] = static_cast<float>(PlainEnergyFor(llr) * noise);
  }
}

}  // namespace zerun
