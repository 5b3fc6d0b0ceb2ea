// The I/Q tone of audio out: left I = round(24576 cos theta), right Q =
// round(24576 CalAmpl sin(theta + CalPhase)), theta advancing by TxToneHz
// through the station's oscillator, so the output is phase continuous across
// buffers and tone changes. TxToneHz, CalPhase and CalAmpl are read once per
// buffer. Runs on the sound output's callback thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/nco.h"
#include "core/station_state.h"

namespace zerun {

class IqSynthesizer {
 public:
  static constexpr int kMaxFrames = 256;
  IqSynthesizer(StationState& st, std::shared_ptr<Nco> nco) : st_(st), nco_(std::move(nco)) {}

  // Fills count (<= 256) interleaved stereo frames.
  void Refill(int16_t* frames, int count);

 private:
  StationState& st_;
  std::shared_ptr<Nco> nco_;
  std::array<double, kMaxFrames> i_{}, q_{};
  std::array<int16_t, kMaxFrames> i16_{}, q16_{};
};

}  // namespace zerun
