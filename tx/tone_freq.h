// The audio frequency of a transmitted tone: tones 3 spectrum bins apart
// (times the shift factor), tone 8 exactly at the centre.
#pragma once

namespace zerun {

// (t - 8) * binWidthHz * 3 * shiftMult + centerHz, worked in extended
// precision and stored in single precision.
inline float ToneAudioHz(int t, float binWidthHz, float centerHz, float shiftMult) {
  return static_cast<float>(static_cast<long double>(t - 8) * binWidthHz * 3.0L * shiftMult +
                            centerHz);
}

}  // namespace zerun
