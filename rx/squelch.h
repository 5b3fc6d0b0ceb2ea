// The squelch of the sequence decoder's text: a character goes out only when
// a tone stood out of the noise in both its symbols and in most symbols
// around them, and the running mean of the character scores (text_score.h)
// is not that of random characters. Noise, a steady carrier (which the
// decoder takes as noise) and signals of other modes give no text.
//
// Fed with each symbol's strongest tone energy over the noise (the
// sequence decoder's LastPeak). Plain class; one thread.
#pragma once

#include <cstdint>

namespace zerun {

class Squelch {
 public:
  // A tone stands out at this energy over the noise: noise alone reaches it
  // in one symbol of 170.
  static constexpr double kStrongPeak = 8.0;

  void Reset() { *this = Squelch{}; }
  // One symbol read.
  void Symbol(double peak) { strong_ = (strong_ << 1) | (peak > kStrongPeak ? 1u : 0u); }
  // Whether the character whose second symbol is `bit` symbols before the
  // newest passes; every character settled goes through here once, in order.
  bool Pass(char c, int bit);
  // Whether a tone stood out in most of the last four symbols.
  bool Open() const;
  // The strength bits, bit 0 the newest symbol.
  uint64_t Strong() const { return strong_; }

 private:
  uint64_t strong_ = 0;
  double score_mean_ = 0.5;
};

}  // namespace zerun
