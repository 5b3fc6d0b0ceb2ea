// Text to the tone sequence of the mode, and that sequence to audio as the
// audio output sends it: one tone per tick of the symbol clock, phase
// continuous through the station's oscillator, the frequency taken up at each
// 256-frame output buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zerun {

// The command line's rule for a text to send: the alphabet is the codes 32
// to 95, lower-case letters are sent as upper case, the braces are loop marks
// where loopMarks is set (the transmitter's queue) and refused otherwise, and
// every other character is refused rather than sent as another one. Empty
// when the whole text passes; otherwise the first character refused, named:
// "character 2 ("~", code 126) cannot be sent: ...".
std::string UnsendableCharacter(const std::string& text, bool loopMarks);

// The characters the transmitter sends for a text: lower case becomes upper
// case. Returns nullopt and UnsendableCharacter's message for a character
// outside the alphabet (the braces included: here nothing loops).
std::optional<std::string> TransmitText(const std::string& text, std::string* error);

// The tone of every tick: the start tone 8, two tones per character (counted
// from the one before, downwards on the lower sideband), then idleTicks of
// tone 8.
std::vector<int> ToneSequence(const std::string& sendable, bool lsb, int idleTicks);

struct AudioOptions {
  int speedSel = 1;  // 0 Slow, 1 Normal, 2 Fast
  bool turbo = false;
  float centerHz = 800.0f;      // the transmit centre
  float shiftMult = 1.0f;       // transmit shift factor
  double amplitude = 0.5;       // peak, as a fraction of full scale
  double offsetHz = 0.0;        // added to every tone
  double driftHzPerMin = 0.0;   // the tones move by this much a minute from the start
  std::optional<double> snrDb;  // white Gaussian noise, SNR in 2500 Hz
  uint64_t seed = 1;
  // The transmitter's sample clock runs fast by this many parts per million
  // (negative: slow): every tone is that much higher and every symbol that
  // much shorter in the file, which is written at the nominal rate.
  double clockPpm = 0.0;
  // A steady carrier at this audio frequency (not moved by the clock), of
  // carrierDb the signal's power.
  std::optional<double> carrierHz;
  double carrierDb = 0.0;
  // Rayleigh fading of the signal's amplitude, with this time constant in
  // seconds (0: none).
  double fadingSeconds = 0.0;
  // Crashes: this many 5 ms bursts of white noise a second on average, each
  // impulseDb above the signal's power.
  double impulsesPerSecond = 0.0;
  double impulseDb = 30.0;
};

// The largest excursion of the generated noise, in standard deviations.
constexpr double kMaxNoiseSigmas = 8.67;

// The largest signal amplitude (a fraction of full scale) that leaves room
// for the noise of a given SNR: the signal's peak plus the noise's largest
// possible excursion stays within full scale, so no sample is ever clipped.
// carrierDb: a steady carrier of that power against the signal's shares the
// room.
double AmplitudeForSnr(double snrDb, std::optional<double> carrierDb = std::nullopt);

struct AudioResult {
  std::vector<int16_t> samples;  // 11025 Hz mono
  uint64_t clipped = 0;          // samples limited to the 16-bit range
};

AudioResult SynthesizeTones(const std::vector<int>& tones, const AudioOptions& opt);

}  // namespace zerun
