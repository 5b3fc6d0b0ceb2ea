/*
 * Derives the speed-dependent fields from the operator's selections, then the displayed range from
 * the receive centre and bin width.
 */
#include "core/station_state.h"

#include <cstdio>

namespace zerun {

void StationState::SetSpeedParameters() {
  const SpeedParams p = Derive(SpeedSel, TurboDiv == 2);
  // Both selections are written back, so they match the parameters Derive returned.
  SpeedSel = p.speedSel;
  TurboDiv = p.turboDiv;
  DecimFactor = p.decimFactor;
  BlockLen = p.blockLen;
  DecimBlockLen = p.decimBlockLen;
  BinWidthHz = p.binWidthHz;
  SymbolTime = p.symbolTime;
  PeakHistLen = p.peakHistLen;
  LSpeed = p.tag;
  // Last, because it reads the new BinWidthHz.
  SetDisplayRange();
}

void StationState::SetDisplayRange() {
  // Worked in double and stored in single precision, as the fields are.
  const float low = static_cast<float>(static_cast<double>(RxCenterHz) -
                                       (kWaterfallWidth / 2) * static_cast<double>(BinWidthHz));
  DisplayLowHz = low;
  // Adding 0.5 rounds a positive quotient: centre 800 and bins of 2 Hz give low 544, bin 272.
  DisplayLowBin = static_cast<int>(static_cast<double>(low) / BinWidthHz + 0.5);
}

std::string StationState::RangeText() const {
  char buf[80];
  const float low = DisplayLowHz;
  std::snprintf(buf, sizeof buf, "Displayed range : %7.2f  -  %7.2f Hz", low,
                low + kWaterfallWidth * BinWidthHz);
  return buf;
}

}  // namespace zerun
