// The native decoder: follows the most frequent peak bin over the last tone
// length and turns each move of it into the high or the low half of a
// character.
//
// Its state lives as long as the station: across blocks, stops and starts of
// reception, speed changes and while the other decoder is selected. The only
// reset (DecoderReset, set at each start of reception) restarts the tone
// tracking and the ring position and keeps the ring and a pending first step.
// Processing thread only.
#pragma once

#include <array>

#include "core/station_state.h"

namespace zerun {

class NativeDecoder {
 public:
  explicit NativeDecoder(StationState& st) : st_(st) {}

  // One block: peakBin is the strongest column of the peak search window.
  // Returns the code of a completed character (32..95), or -1.
  int DecodeNative(int peakBin);

  int CurTone() const { return cur_tone_; }
  // The first step (9..16) of a character whose second step is awaited, or -1.
  int PendingFirstStep() const { return pending_first_step_; }

 private:
  StationState& st_;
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
