// What a survey of a stretch of audio found (rx/signal_survey.h): where the
// strongest narrow-band signal lies and how far it stands above the noise.
// A plain value; any thread.
#pragma once

#include <cstdint>

namespace zerun {

struct SurveyResult {
  bool found = false;      // a signal stands at least 6 dB above the noise
  double peakHz = 0.0;     // the power-weighted centre of the signal's bins
  double levelDb = 0.0;    // its strongest bin above the median bin (noise)
  double snr2500Db = 0.0;  // its power against the noise in 2500 Hz
  double widthHz = 0.0;    // from its lowest to its highest bin above the noise
  uint64_t frames = 0;     // spectra summed
};

}  // namespace zerun
