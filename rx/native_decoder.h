// The native decoder: follows the most frequent peak bin over the last tone
// length and turns each move of it into the high or the low half of a
// character.
//
// Its state lives as long as the station: across blocks, stops and starts of
// reception, speed changes and while another decoder is selected. The only
// reset (Restart, at each start of reception) restarts the tone tracking and
// the ring position at the next block it decodes, and keeps the ring and a
// pending first step.
// Processing thread, apart from Configure and Restart (see TextDecoder).
#pragma once

#include <array>

#include "rx/text_decoder.h"

namespace zerun {

class NativeDecoder : public TextDecoder {
 public:
  NativeDecoder() = default;

  // The tone length in blocks (the peak history) of a speed.
  void Configure(const SpeedParams& speed) override { hist_len_ = speed.peakHistLen; }
  void Restart() override { restart_pending_ = true; }
  bool Decode(const DecodeBlock& block, ScreenEdit* edit) override;

  // One block: peakBin is the strongest column of the peak search window.
  // Returns the code of a completed character (32..95), or -1.
  int DecodeNative(int peakBin, bool lsb);

  int CurTone() const { return cur_tone_; }
  // The first step (9..16) of a character whose second step is awaited, or -1.
  int PendingFirstStep() const { return pending_first_step_; }

 private:
  int hist_len_ = 128;  // blocks per tone, 1..512
  bool restart_pending_ = false;
  std::array<int, 512> peak_hist_{};
  int peak_hist_pos_ = 0;
  std::array<int, 512> bin_count_{};
  int mode_count_ = 0;
  int cur_tone_ = 0;
  int prev_tone_ = 0;
  // -1: no first step waiting. Starting with none keeps the first reception
  // from printing a character made of the empty peak history.
  int pending_first_step_ = -1;
};

}  // namespace zerun
