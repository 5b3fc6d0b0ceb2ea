// The I/Q tone of audio out: left I = round(24576 cos theta), right Q =
// round(24576 ampl sin(theta + phase)), theta advancing by the tone's
// frequency through the station's oscillator, so the output is phase
// continuous across buffers and tone changes. Tone and calibration are read
// once per buffer.
//
// Threads: Refill on the sound output's callback thread; the setters on the
// window thread at any time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "core/nco.h"
#include "core/relaxed.h"

namespace zerun {

class IqSynthesizer {
 public:
  static constexpr int kMaxFrames = 256;
  explicit IqSynthesizer(std::shared_ptr<Nco> nco) : nco_(std::move(nco)) {}

  // The tone (Hz) and the calibration: Q's phase correction (degrees) and
  // its amplitude factor.
  void SetToneHz(float hz) { tone_hz_ = hz; }
  float ToneHz() const { return tone_hz_; }
  void SetCalibration(float phaseDeg, float ampl) {
    cal_phase_ = phaseDeg;
    cal_ampl_ = ampl;
  }
  float CalPhase() const { return cal_phase_; }
  float CalAmpl() const { return cal_ampl_; }

  // Fills count (<= 256) interleaved stereo frames.
  void Refill(int16_t* frames, int count);

 private:
  std::shared_ptr<Nco> nco_;
  Relaxed<float> tone_hz_{0.0f};
  Relaxed<float> cal_phase_{0.0f};
  Relaxed<float> cal_ampl_{1.0f};
  std::array<double, kMaxFrames> i_{}, q_{};
  std::array<int16_t, kMaxFrames> i16_{}, q16_{};
};

}  // namespace zerun
