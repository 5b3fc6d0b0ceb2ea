// The alternate decoder: looks at a finer spectrum (1024 points, the ring
// padded with zeros) eight times per tone, records for each of six alignments
// of the tone grid where the strongest tone lies and how clearly it stands
// out, and when the sharpest phase is found decodes the last seven
// characters at once. Its timing assumes Normal speed without Turbo: 16 blocks
// per phase, 8 phases (128 blocks) per tone.
//
// Processing thread, apart from Configure and Restart (see TextDecoder).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/fft.h"
#include "core/relaxed.h"
#include "rx/carrier_notch.h"
#include "rx/front_end.h"
#include "rx/text_decoder.h"

namespace zerun {

class AlternateDecoder : public TextDecoder {
 public:
  // Reads the FFT input ring of frontEnd, which outlives it.
  explicit AlternateDecoder(RxFrontEnd& frontEnd);

  void Configure(const SpeedParams& /*speed*/) override {}
  void Restart() override {
    ResetAlternate();
    notch_.Reset();
  }
  bool Decode(const DecodeBlock& block, ScreenEdit* edit) override;

  void ResetAlternate();
  // One block. Returns four characters when a reading is ready: the screen
  // removes its last three characters and puts these four. With a notch
  // (given every block, as a reading's spectrum is taken every sixteenth),
  // steady carriers are taken out of that spectrum first.
  std::optional<std::string> DecodeAlternate(bool lsb, CarrierNotch* notch = nullptr);
  // Whether Decode takes steady carriers out (window thread, any time).
  void SetNotch(bool on) { notch_on_ = on; }

 private:
  struct Record {
    float best = 0.0f;
    float second = 0.0f;
    int tone = 0;
  };
  void ClearHistory();

  RxFrontEnd& front_end_;
  Relaxed<bool> notch_on_{false};
  CarrierNotch notch_{512, 8};  // a reading every sixteenth block: 8 a tone
  Fft fft_;
  std::array<float, 512> power_{};  // of the finer spectrum's lower half
  int block_count_ = 0;
  Record hist_[16][8][6];
  std::array<float, 8> ratio_{};
  std::array<int, 8> best_group_{};
  std::array<char, 8> out_{};
};

}  // namespace zerun
