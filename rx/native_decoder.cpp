#include "rx/native_decoder.h"

namespace zerun {

int NativeDecoder::DecodeNative(int p) {
  if (p < 0 || p >= 512) return -1;  // not a column of the spectrum
  const int histLen = st_.PeakHistLen;
  if (st_.DecoderReset) {
    cur_tone_ = p;
    peak_hist_pos_ = 0;
    st_.DecoderReset = false;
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
  int diff = st_.RxLsb ? prev_tone_ - cur_tone_ : cur_tone_ - prev_tone_;
  if (diff < 0) diff += 51;
  const int d = (diff + 1) / 3 - 1;  // the step in whole tones, less one
  if (d > 15) return -1;
  if (d >= 8) {
    pending_high_ = (8 * d) & 56;
    return -1;
  }
  if (pending_high_ == -1) return -1;
  pending_high_ |= d & 7;
  const int code = (pending_high_ + 32) & 0xff;
  pending_high_ = -1;
  return code;
}

}  // namespace zerun
