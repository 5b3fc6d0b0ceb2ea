// The squelch of the sequence decoder's text: a character goes out only when
// the tones its path took stand out of the noise, the weaker of its own two
// and the six around it on average and at their median (CharRead), and the
// running mean of the character scores (text_score.h) is not that of random
// characters. Noise, a steady carrier (which the decoder takes as noise) and
// signals of other modes give no text; a noise character at the edge of a
// call, one of whose tones is noise, does not pass.
//
// Also fed with each symbol's strongest tone energy over the noise (the
// sequence decoder's reads), which tells whether a signal stands out now.
// Plain class; one thread.
#pragma once

#include <cstdint>

#include "rx/sequence_decoder.h"

namespace zerun {

class Squelch {
 public:
  // A tone stands out at this energy over the noise: noise alone reaches it
  // in one symbol of 170.
  static constexpr double kStrongPeak = 8.0;
  // A character's weaker tone, and the tones around it on average, stand
  // out at these energies over the noise. Measured on two hours of noise
  // read at Fast: one character in 3700 passes both (the text score holds
  // it back); of a signal at 11 dB symbol energy over the noise density
  // (Fast at -25 dB SNR), 93 %.
  static constexpr float kMinOwn = 4.0f;
  static constexpr float kMinAround = 8.5f;
  // And the median of the tones around it: a noise character read just
  // before or after a call has its first or last tones among them, which
  // carry the mean. At Fast 3 dB above the 1 % crossing this halves the
  // characters at the calls' edges (11 an hour of calls, against 21), with
  // the crossing unchanged and six hours of noise still silent.
  static constexpr float kMinMiddle = 6.0f;
  // A character that ends on the centre tone may be a noise symbol and the
  // start tone: its weaker tone must stand out as noise's strongest of
  // eight does once in 400.
  static constexpr float kMinOwnOnIdle = 8.0f;

  void Reset() { *this = Squelch{}; }
  // One symbol read.
  void Symbol(double peak) { strong_ = (strong_ << 1) | (peak > kStrongPeak ? 1u : 0u); }
  // Whether a character read so passes; every character settled goes
  // through here once, in order.
  bool Pass(char c, const CharRead& read);
  // Whether a tone stood out in most of the last four symbols.
  bool Open() const;
  // The strength bits, bit 0 the newest symbol.
  uint64_t Strong() const { return strong_; }

 private:
  uint64_t strong_ = 0;
  double score_mean_ = 0.5;
};

}  // namespace zerun
