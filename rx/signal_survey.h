// A survey of a stretch of audio: where the strongest narrow-band signal
// lies and how far it stands above the noise. Used to tell a user who
// decoded nothing what the input holds.
//
// Audio at 11025 Hz is cut into frames of 16384 samples (half overlapping,
// Hann window) whose power spectra are summed; bins are 0.673 Hz wide, which
// is the tone-step grid of the Fast speed. Plain class; one thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/fft.h"
#include "core/survey_result.h"

namespace zerun {

class SignalSurvey {
 public:
  static constexpr int kFrame = 16384;
  SignalSurvey();
  // Appends n samples.
  void Add(const int16_t* samples, int n);
  // The survey of everything added, looking at 50..5000 Hz.
  SurveyResult Result() const;
  // The SNR in 2500 Hz of what stands above the noise within halfHz of hz
  // (-99 when nothing does).
  double SnrAround(double hz, double halfHz) const;

 private:
  void Frame();
  // The noise: the median bin's power in 50..5000 Hz (0 before any frame).
  double Noise() const;

  Fft fft_;
  std::vector<double> window_;
  std::vector<double> pending_;  // samples not yet in a full frame
  std::vector<double> power_;    // summed power per bin, 0..kFrame/2
  uint64_t frames_ = 0;
};

}  // namespace zerun
