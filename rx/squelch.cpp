#include "rx/squelch.h"

#include <algorithm>

#include "rx/text_score.h"

namespace zerun {
namespace {

// The running mean of the character scores below which the text is taken as
// random characters (operating text scores +0.3 to +0.7 a character, random
// ones -0.84).
constexpr double kMinScoreMean = -0.6;

}  // namespace

bool Squelch::Pass(char c, const CharRead& read) {
  if (read.own < (read.onIdle ? kMinOwnOnIdle : kMinOwn) || read.around < kMinAround ||
      read.middle < kMinMiddle)
    return false;
  // Only characters read from strong tones count: what noise gave before a
  // signal starts does not hold back its first characters.
  score_mean_ += (CharScore(c) - score_mean_) / 16.0;
  return score_mean_ >= kMinScoreMean;
}

bool Squelch::Open() const {
  int n = 0;
  for (int b = 0; b < 4; ++b) n += (strong_ >> b) & 1u;
  return n >= 3;
}

}  // namespace zerun
