#include "core/station_state.h"

#include <cstdio>

namespace zerun {

const SpeedSpec& SpeedSpecOf(int speedSel) {
  static const SpeedSpec kSpecs[3] = {
      {2048, 2048, 20, "ZS "},
      {256, 1024, 17, "ZN "},
      {32, 512, 14, "ZF "},
  };
  if (speedSel < 0 || speedSel > 2) speedSel = kNormal;
  return kSpecs[speedSel];
}

void StationState::SetSpeedParameters() {
  SampleRate = kSampleRate;
  BinWidthHz = static_cast<float>(SampleRate * (1.0 / 512.0) / DecimFactor);
  PeakHistLen = (512 / DecimBlockLen) / TurboDiv;
  SetDisplayRange();
  LSpeed.resize(3, ' ');
  LSpeed[2] = TurboDiv == 2 ? 'T' : ' ';
}

void StationState::SetDisplayRange() {
  // Worked in double and stored in single precision, as the fields are.
  const float low = static_cast<float>(static_cast<double>(RxCenterHz) -
                                       (SpectrumBins / 2) * static_cast<double>(BinWidthHz));
  DisplayLowHz = low;
  DisplayLowBin = static_cast<int>(static_cast<double>(low) / BinWidthHz + 0.5);
}

std::string StationState::RangeText() const {
  char buf[80];
  const float low = DisplayLowHz;
  std::snprintf(buf, sizeof buf, "Displayed range : %7.2f  -  %7.2f Hz", low,
                low + SpectrumBins * BinWidthHz);
  return buf;
}

}  // namespace zerun
