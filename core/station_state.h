// The station state: the controller's record of the operating state, the
// speed and its parameters, the receive frequencies and the events by which
// the station's threads meet. Only the controller holds it: every block is
// made with the values it needs and told of a change through its setters,
// and owns what it alone changes (the decoder choice and sideband in the
// receive chain, the tone settings in the transmit outputs, the calibration
// in the I/Q synthesis, a recording's switch in its file).
//
// Threads: window thread only, apart from the events, which the workers wait
// on and signal. The speed-dependent parameters change only while no
// processing thread exists.
#pragma once

#include <string>

#include "core/events.h"
#include "core/selections.h"
#include "core/speed_params.h"
#include "core/station_limits.h"

namespace zerun {

struct StationState {
  StationState() = default;
  StationState(const StationState&) = delete;
  StationState& operator=(const StationState&) = delete;

  // Operating mode and selections.
  int OpState = kStandby;
  int PrevOpState = kStandby;
  int TxPort = kCom1;
  int SpeedSel = kNormal;
  int TurboDiv = 1;
  bool TxLsb = false;
  bool Distortion = false;  // the hard-limiting effect on the receive audio

  // Speed-dependent parameters (between receptions), set together from
  // Derive(SpeedSel, TurboDiv == 2) by SetSpeedParameters().
  int DecimFactor = 256;
  int BlockLen = 1024;
  int DecimBlockLen = 4;
  float BinWidthHz = 0.0f;
  float SymbolTime = 0.0f;
  int PeakHistLen = 128;
  std::string LSpeed = "ZN ";  // the speed tag shown under the text rows

  // The receive centre and the displayed range it gives.
  float RxCenterHz = 800.0f;
  float DisplayLowHz = 0.0f;
  int DisplayLowBin = 0;

  // Which source a reception plays (a WAV file); window thread.
  bool WavPlayback = false;

  // Synchronisation.
  AutoResetEvent BlockReadyEvent;
  AutoResetEvent ProcStopEvent;
  AutoResetEvent InDoneEvent;
  AutoResetEvent OutDoneEvent;
  AutoResetEvent ReQueStopEvent;
  AutoResetEvent FileReadEvent;
  AutoResetEvent FileStopEvent;

  // Sets every speed-dependent field from SpeedSel and TurboDiv, then the
  // display range for RxCenterHz.
  void SetSpeedParameters();
  // DisplayLowHz and DisplayLowBin for the current RxCenterHz and BinWidthHz.
  void SetDisplayRange();
  // The displayed-range text of the waterfall.
  std::string RangeText() const;
};

}  // namespace zerun
