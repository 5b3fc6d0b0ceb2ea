#include "core/speed_params.h"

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

const char* SpeedName(int speedSel) {
  return speedSel >= kSlow && speedSel <= kFast ? kSpeedNames[speedSel] : kSpeedNames[kNormal];
}

}  // namespace zerun
