// The alternate decoder: looks at a finer spectrum (1024 points, the ring
// padded with zeros) eight times per tone, records for each of six alignments
// of the tone grid where the strongest tone lies and how clearly it stands
// out, and when the sharpest phase is found decodes the last seven
// characters at once. Its timing assumes Normal speed without Turbo: 16 blocks
// per phase, 8 phases (128 blocks) per tone.
//
// Processing thread only, apart from ResetAlternate, which runs on the window
// thread while no processing thread exists.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/fft.h"
#include "core/station_state.h"
#include "rx/front_end.h"

namespace zerun {

class AlternateDecoder {
 public:
  AlternateDecoder(StationState& st, RxFrontEnd& frontEnd);

  void ResetAlternate();
  // One block. Returns four characters when a reading is ready: the screen
  // removes its last three characters and puts these four.
  std::optional<std::string> DecodeAlternate();

 private:
  struct Record {
    float best = 0.0f;
    float second = 0.0f;
    int tone = 0;
  };
  void ClearHistory();

  StationState& st_;
  RxFrontEnd& front_end_;
  Fft fft_;
  int block_count_ = 0;
  Record hist_[16][8][6];
  std::array<float, 8> ratio_{};
  std::array<int, 8> best_group_{};
  std::array<char, 8> out_{};
};

}  // namespace zerun
