// The audio frequency of a transmitted tone: tones 3 spectrum bins apart
// (times the shift factor), tone 8 exactly at the centre.
#pragma once

#include <algorithm>

namespace zerun {

// (t - 8) * binWidthHz * 3 * shiftMult + centerHz, worked in extended
// precision and stored in single precision.
inline float ToneAudioHz(int t, float binWidthHz, float centerHz, float shiftMult) {
  return static_cast<float>(static_cast<long double>(t - 8) * binWidthHz * 3.0L * shiftMult +
                            centerHz);
}

// The largest shift factor at a transmit centre and bin width: the one that
// keeps the outermost tones, 8 x 3 bins x factor from the centre, between 10
// and 5500 Hz. The transmitter takes any factor above 0 up to it.
inline float MaxShiftFactor(float txCenterHz, float binWidthHz) {
  const float span = 24 * binWidthHz;
  return std::min((txCenterHz - 10) / span, (5500 - txCenterHz) / span);
}

}  // namespace zerun
