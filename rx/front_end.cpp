#include "rx/front_end.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace zerun {

double GrendoShaper(double x) {
  x *= 1.0 / 32768.0;
  const double s = x >= 0 ? 1.0 : -1.0;
  return s * std::pow(std::fabs(x), 0.02) * 32768.0;
}

RxFrontEnd::RxFrontEnd(std::shared_ptr<Nco> nco) : nco_(std::move(nco)) {
  Configure(Derive(kNormal, false));
  const double cutoffs[4] = {0.1, 0.05, 0.05, 0.05};
  for (int s = 0; s < 4; ++s) {
    taps_[s].assign(128, 0.0);
    if (FirLowpass(cutoffs[s], taps_[s].data(), 128) != 0) {
      ok_ = false;
      break;
    }
  }
  // Stage s runs at the rate after the stages before it; its largest call is
  // that of a Slow block.
  const int downs[4] = {4, 8, 8, 8};
  int outputs = kMaxBlockLen;
  for (int s = 0; s < 4; ++s) {
    outputs /= downs[s];
    stages_.push_back(std::make_unique<DecimatingFir>(taps_[s], downs[s], std::max(outputs, 1)));
  }
}

void RxFrontEnd::Configure(const SpeedParams& speed) {
  block_len_ = speed.blockLen;
  decim_factor_ = speed.decimFactor;
  decim_block_len_ = speed.decimBlockLen;
}

void RxFrontEnd::ProcessInputBlock(const int16_t* block) {
  const int n = block_len_;
  IntToFloat(block, real_.data(), n);
  if (distortion_) {
    for (int i = 0; i < n; ++i) real_[i] = GrendoShaper(real_[i]);
  }
  DecimateBlock(real_.data(), decim_.data());
  if (recorder_) recorder_->WriteDecimated(decim_.data(), decim_block_len_);
  PushToFftRing(decim_.data(), decim_block_len_);
}

void RxFrontEnd::DecimateBlock(const double* in, Complex* out) {
  const int n = block_len_;
  nco_->Generate(i_.data(), q_.data(), n, mix_hz_, kSampleRate, -1.0f, 0.0f, 1.0f);
  for (int k = 0; k < n; ++k) mixed_[k] = Complex(in[k] * i_[k], in[k] * q_[k]);

  // Stage 1 to stage_a, then alternately between the two buffers; Fast stops
  // after stage 2, Normal after stage 3, Slow after stage 4.
  int len = n / 4;
  stages_[0]->Process(mixed_.data(), len, stage_a_.data());
  Complex* src = stage_a_.data();
  Complex* dst = stage_b_.data();
  for (int s = 1, f = decim_factor_ / 4; s < 4 && f > 1; ++s, f /= 8) {
    len /= 8;
    stages_[s]->Process(src, len, dst);
    std::swap(src, dst);
  }
  std::copy_n(src, decim_block_len_, out);
}

void RxFrontEnd::PushToFftRing(const Complex* samples, int n) {
  std::lock_guard lock(ring_lock_);
  std::move(ring_.begin() + n, ring_.end(), ring_.begin());
  std::copy_n(samples, n, ring_.end() - n);
}

void RxFrontEnd::ClearRing() {
  std::lock_guard lock(ring_lock_);
  ring_.fill(Complex(0.0, 0.0));
}

void RxFrontEnd::CopyRing(Complex* dst) {
  std::lock_guard lock(ring_lock_);
  std::copy(ring_.begin(), ring_.end(), dst);
}

}  // namespace zerun
