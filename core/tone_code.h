// The tone code of the mode, shared by the transmitter and the decoders.
//
// 17 tones, indexed 0..16, centre tone 8. A character of code c (32..95) is
// sent as two steps between successive tones, counted upwards modulo 17
// (downwards on the lower sideband): first 9 + (c-32) div 8, then
// 1 + (c-32) mod 8 positions.
#pragma once

namespace zerun {

constexpr int kToneCount = 17;
constexpr int kCentreTone = 8;
constexpr int kBinsPerTone = 3;  // spectrum bins between neighbouring tones
constexpr int kFirstCode = 32;
constexpr int kLastCode = 95;

struct CharSteps {
  int high;  // 8..15; the first step is high + 1 tones
  int low;   // 0..7; the second step is low + 1 tones
};

// Steps of a character code 32..127 (codes 96..127 give the steps of the
// code 64 below them).
constexpr CharSteps StepsOf(int code) {
  const int v = code - kFirstCode;
  return CharSteps{(v / 8) | 8, v & 7};
}

// The tone after lastTone for a step value (8..15 or 0..7): step + 1 positions
// up modulo 17, or down on the lower sideband.
constexpr int NextTone(int lastTone, int step, bool lsb) {
  if (!lsb) return (lastTone + step + 1) % kToneCount;
  const int t = lastTone - step - 1;
  return t < 0 ? t + kToneCount : t;
}

// The step from tone `from` to tone `to`: counted upwards, or downwards on
// the lower sideband, with one turn of the 17 tones added to a move below
// zero. For two tones of the set (0..16) that is 0..16 positions; positions
// further apart than the set give a value outside 0..16, which is no step.
constexpr int StepBetween(int from, int to, bool lsb) {
  const int k = lsb ? from - to : to - from;
  return k < 0 ? k + kToneCount : k;
}

// A character's first step is 9..16 positions, its second 1..8.
constexpr bool IsFirstStep(int k) {
  return k >= 9 && k <= 16;
}
constexpr bool IsSecondStep(int k) {
  return k >= 1 && k <= 8;
}

// The character of a first step k1 (9..16) and a second step k2 (1..8).
constexpr int CodeOfSteps(int k1, int k2) {
  return kFirstCode + 8 * (k1 - 9) + (k2 - 1);
}

// The transmit key filter's mapping of a typed character: 32..95 and the
// braces pass, 96..127 lose bit 5 (lower case becomes upper case), Backspace
// passes; everything else is discarded (-1). Ctrl+Z, Ctrl+X and Tab are
// commands of the entry area and are discarded here too.
constexpr int FilterTxKey(int code) {
  if (code == 8) return 8;
  if (code < 32 || code >= 128) return -1;
  if (code <= kLastCode || code == '{' || code == '}') return code;
  return code & 223;
}

}  // namespace zerun
