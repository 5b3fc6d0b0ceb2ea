#include "rx/native_decoder.h"

#include "core/tone_code.h"

namespace zerun {

bool NativeDecoder::Decode(const DecodeBlock& block, ScreenEdit* edit) {
  const int code = DecodeNative(block.peakBin, block.lsb);
  if (code < 0) return false;
  edit->Clear();
  edit->put.push_back(static_cast<char>(code));
  return true;
}

int NativeDecoder::DecodeNative(int p, bool lsb) {
  if (p < 0 || p >= 512) return -1;  // not a column of the spectrum
  const int histLen = hist_len_;
  if (restart_pending_) {
    cur_tone_ = p;
    peak_hist_pos_ = 0;
    restart_pending_ = false;
  }
  mode_count_ = 0;
  prev_tone_ = cur_tone_;

  peak_hist_[peak_hist_pos_] = p;
  if (++peak_hist_pos_ >= histLen) peak_hist_pos_ = 0;

  bin_count_.fill(0);
  for (int i = 0; i < histLen; ++i) ++bin_count_[peak_hist_[i]];
  // Among bins of equal count the one found last wins.
  for (int i = 0; i < histLen; ++i) {
    const int b = peak_hist_[i];
    if (bin_count_[b] >= mode_count_) {
      mode_count_ = bin_count_[b];
      cur_tone_ = b;
    }
  }

  if (cur_tone_ >= prev_tone_ - 1 && cur_tone_ <= prev_tone_ + 1) return -1;
  // The move in bins, upwards (downwards on the lower sideband) modulo the
  // 51 bins of the tone set, rounded to whole tone steps.
  int diff = lsb ? prev_tone_ - cur_tone_ : cur_tone_ - prev_tone_;
  if (diff < 0) diff += kToneCount * kBinsPerTone;
  const int step = (diff + 1) / kBinsPerTone;
  if (step > 16) return -1;
  if (IsFirstStep(step)) {
    pending_first_step_ = step;
    return -1;
  }
  if (pending_first_step_ == -1) return -1;
  // A move that is still below zero (a jump down by more than the tone set)
  // keeps the low three bits of its step, as the tone set wraps.
  const int code = CodeOfSteps(pending_first_step_, ((step - 1) & 7) + 1);
  pending_first_step_ = -1;
  return code;
}

}  // namespace zerun
