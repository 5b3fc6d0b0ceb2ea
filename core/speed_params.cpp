#include "core/speed_params.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace zerun {

SpeedParams Derive(int speedSel, bool turbo) {
  struct Row {
    int decimFactor, blockLen, symbolLog2;
    const char* tag;
  };
  static constexpr Row kRows[3] = {
      {2048, 2048, 20, "ZS "},
      {256, 1024, 17, "ZN "},
      {32, 512, 14, "ZF "},
  };
  if (speedSel < kSlow || speedSel > kFast) speedSel = kNormal;
  const Row& r = kRows[speedSel];
  SpeedParams p;
  p.speedSel = speedSel;
  p.turboDiv = turbo ? 2 : 1;
  p.decimFactor = r.decimFactor;
  p.blockLen = r.blockLen;
  p.decimBlockLen = r.blockLen / r.decimFactor;
  p.binWidthHz = static_cast<float>(kSampleRate * (1.0 / 512.0) / r.decimFactor);
  p.symbolTime = static_cast<float>(static_cast<double>(1 << r.symbolLog2) / kSampleRate);
  p.peakHistLen = (512 / p.decimBlockLen) / p.turboDiv;
  p.tag = r.tag;
  p.tag[2] = turbo ? 'T' : ' ';
  // Rounding adds 0.5 and truncates.
  p.txIntervalMs = static_cast<int>(1000.0 * p.symbolTime / p.turboDiv + 0.5);
  p.rxIntervalMs = static_cast<int>(1000.0 * p.symbolTime / p.peakHistLen + 0.5);
  return p;
}

double ToneStepHz(const SpeedParams& p) {
  return 3.0 * static_cast<double>(p.binWidthHz);
}

namespace {

// The figures of each speed without Turbo, derived once.
struct SpeedFigures {
  double stepHz;
  int64_t symbolSamples;
};

const SpeedFigures& FiguresOf(int speedSel) {
  static const auto kFigures = [] {
    std::array<SpeedFigures, 3> f{};
    for (int s = kSlow; s <= kFast; ++s) {
      const SpeedParams p = Derive(s, false);
      f[static_cast<size_t>(s)] = {ToneStepHz(p), int64_t{512} * p.decimFactor};
    }
    return f;
  }();
  return kFigures[static_cast<size_t>(speedSel >= kSlow && speedSel <= kFast ? speedSel : kNormal)];
}

}  // namespace

double ToneStepHz(int speedSel) {
  return FiguresOf(speedSel).stepHz;
}

int64_t SymbolSamples(int speedSel, bool turbo) {
  return FiguresOf(speedSel).symbolSamples / (turbo ? 2 : 1);
}

double DriftHzPerMinute(const SpeedParams& p, double stepsPerSymbol) {
  const double symbolSeconds = static_cast<double>(p.symbolTime) / p.turboDiv;
  return stepsPerSymbol * ToneStepHz(p) * 60.0 / symbolSeconds;
}

std::string DriftText(const SpeedParams& p, double stepsPerSymbol) {
  if (!(std::fabs(stepsPerSymbol) >= 0.01)) return "";
  const double hzPerMinute = DriftHzPerMinute(p, stepsPerSymbol);
  char text[48];
  std::snprintf(text, sizeof text,
                std::fabs(hzPerMinute) >= 1.0 ? "drifting %+.1f Hz/min" : "drifting %+.2g Hz/min",
                hzPerMinute);
  return text;
}

int64_t ChannelValues::SymbolSamples() const {
  return zerun::SymbolSamples(speedSel, turbo);
}

std::string SpeedText(int speedSel, bool turbo, bool lsb) {
  static const char* const kNames[] = {"Slow", "Normal", "Fast"};
  std::string s = kNames[speedSel >= kSlow && speedSel <= kFast ? speedSel : kNormal];
  if (turbo) s += " Turbo";
  if (lsb) s += " LSB";
  return s;
}

std::string SpeedWords(int speedSel, bool turbo) {
  return std::string(SpeedName(speedSel)) + (turbo ? " turbo" : "");
}

std::string SpeedOptions(int speedSel, bool turbo, bool lsb) {
  return std::string("--speed ") + SpeedName(speedSel) + (turbo ? " --turbo" : "") +
         (lsb ? " --lsb" : "");
}

bool SameSignal(int speedSel, double hzA, double hzB) {
  constexpr double kSameSignalSteps = 4.0;
  return std::fabs(hzA - hzB) < kSameSignalSteps * ToneStepHz(speedSel);
}

const char* SpeedName(int speedSel) {
  return speedSel >= kSlow && speedSel <= kFast ? kSpeedNames[speedSel] : kSpeedNames[kNormal];
}

}  // namespace zerun
