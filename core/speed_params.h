// The block, spectrum and symbol parameters of a speed, in one place.
//
// Everything that depends on the speed and Turbo Mode follows from these:
// the station's receive parameters, the transmitter's symbol interval, the
// encoder's tone spacing and the tools' progress arithmetic. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace zerun {

enum SpeedValue { kSlow = 0, kNormal = 1, kFast = 2 };

constexpr int kSampleRate = 11025;  // Hz, every input and output of the station

struct SpeedParams {
  int speedSel;       // kSlow, kNormal or kFast
  int turboDiv;       // 1, or 2 in Turbo Mode
  int decimFactor;    // total decimation of the receive chain: 2048, 256 or 32
  int blockLen;       // input samples per processing block
  int decimBlockLen;  // decimated samples per block: blockLen / decimFactor
  float binWidthHz;   // spacing of the 512-point spectrum: rate / 512 / decimFactor
  float symbolTime;   // seconds: 512 decimated samples, 1 / binWidthHz
  int peakHistLen;    // blocks per tone: (512 / decimBlockLen) / turboDiv
  std::string tag;    // "ZS ", "ZN ", "ZF "; third character "T" in Turbo Mode
  int txIntervalMs;   // symbol clock in transmit: round(1000 symbolTime / turboDiv)
  int rxIntervalMs;   // one tone in receive: round(1000 symbolTime / peakHistLen)
};

// The parameters of a speed (0..2; anything else is taken as Normal) with or
// without Turbo Mode.
SpeedParams Derive(int speedSel, bool turbo);

// One tone step of a speed, in Hz: three bins of its spectrum.
double ToneStepHz(const SpeedParams& p);
// The same of a speed by its number (anything but kSlow..kFast is taken as
// Normal; Turbo keeps the step), from a table made once: the band monitor
// asks for it per block and per character.
double ToneStepHz(int speedSel);
// Input samples (11025 Hz) in one symbol of a speed, halved in Turbo; from
// a table made once too.
int64_t SymbolSamples(int speedSel, bool turbo);
// A drift of stepsPerSymbol tone steps a symbol (of the speed's symbol
// length, halved in Turbo) in Hz a minute.
double DriftHzPerMinute(const SpeedParams& p, double stepsPerSymbol);
// A drift as the station tells it: "drifting +8.1 Hz/min" (two significant
// figures below 1 Hz a minute, "drifting -0.12 Hz/min"); empty for a drift
// under a hundredth of a step a symbol, which a steady transmitter shows.
std::string DriftText(const SpeedParams& p, double stepsPerSymbol);

// What a signal was heard at, and what a receive channel is made with.
struct ChannelValues {
  int speedSel = kNormal;  // kSlow, kNormal or kFast
  bool turbo = false;
  bool lsb = false;
  double centreHz = 800.0;  // audio frequency of the centre (idle) tone

  SpeedParams Speed() const { return Derive(speedSel, turbo); }
  // Input samples (11025 Hz) in one symbol.
  int64_t SymbolSamples() const;
  // One tone step, Hz.
  double StepHz() const { return ToneStepHz(Speed()); }
};

// "Fast", "Normal Turbo", "Fast LSB", "Slow Turbo LSB": a speed as the
// window names it.
std::string SpeedText(int speedSel, bool turbo, bool lsb);
// A speed in the command line's words: "fast", "normal turbo".
std::string SpeedWords(int speedSel, bool turbo);
// The options that set it on the command line: "--speed fast --turbo
// --lsb" (the Turbo and sideband options only when on).
std::string SpeedOptions(int speedSel, bool turbo, bool lsb);
// The sideband in a word: "lower" or "upper".
inline const char* SidebandWord(bool lsb) {
  return lsb ? "lower" : "upper";
}
// Whether two signals of one speed heard at these frequencies are the same
// station: within four of its tone steps (the band list's rows, and the
// number of a signal that comes back to the band monitor).
bool SameSignal(int speedSel, double hzA, double hzB);

// The names of the speeds, in the order of their numbers.
inline constexpr const char* kSpeedNames[] = {"slow", "normal", "fast"};
// The name of a speed ("slow", "normal", "fast"); "normal" for anything else.
const char* SpeedName(int speedSel);

}  // namespace zerun
