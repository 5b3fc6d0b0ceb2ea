// What the band monitor looks for, and its news: a signal found, a piece of its text settled, a
// signal gone. Plain values; made on the processing thread, read wherever
// they are handed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/speed_params.h"

namespace zerun {

struct BandNews {
  enum Kind { kFound, kText, kGone };
  Kind kind = kText;
  int signal = 0;  // a number that stays with the signal, from 1
  double t = 0.0;  // seconds from the start of the input (kText: at the piece's first character)
  double freqHz = 0.0;  // audio frequency of the signal's centre (idle) tone
  double snrDb = 0.0;   // its SNR in 2500 Hz
  int speedSel = 0;     // kSlow, kNormal or kFast
  bool turbo = false;
  bool lsb = false;
  std::string text;  // kText: the piece
  // The signal's drift in tone steps a symbol, upwards in audio frequency (0:
  // steady, or not yet known); DriftHzPerMinute and DriftText tell it.
  double driftSteps = 0.0;
  // How sure the monitor is that this is a signal of the mode it names: the
  // share (0 to 1) of the last 32 symbols its decoder followed through it.
  double sure = 0.0;
};

// A signal being read, for a live list.
struct BandSignal {
  int signal = 0;
  double freqHz = 0.0;
  double snrDb = 0.0;
  int speedSel = 0;
  bool turbo = false, lsb = false;
  double firstT = 0.0, lastT = 0.0;  // seconds from the start of the input
  int chars = 0;                     // characters read so far
  double score = 0.0;                // their text score (rx/text_score.h)
  double driftSteps = 0.0;           // as BandNews
  double sure = 0.0;                 // as BandNews

  ChannelValues Values() const { return {speedSel, turbo, lsb, freqHz}; }
};

// What the band monitor looks for.
struct BandOptions {
  double fromHz = 200.0;  // signals whose centre lies between these
  double toHz = 3000.0;
  // The speeds tried: all three (each with and without Turbo), or one of
  // them.
  bool fast = true, normal = true, slow = true;
  std::optional<bool> lsb;  // the sideband, or both tried
  int maxChannels = 24;     // chains at once, trials included
};

}  // namespace zerun
