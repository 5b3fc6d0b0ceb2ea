// The station state: the one record of selections, speed parameters,
// frequencies, flags, events and the ring lock that every part of the station
// shares. The station controller owns the single instance and hands a
// reference to every module and worker thread.
//
// Threads: the window thread writes the selections and parameters. Fields that
// workers read while the window thread may change them, and fields that
// workers write, are Relaxed<> (see relaxed.h); a change takes effect at the
// next block or buffer. The speed-dependent parameters change only while no
// processing thread exists.
#pragma once

#include <string>

#include "core/events.h"
#include "core/relaxed.h"
#include "core/speed_params.h"

namespace zerun {

enum OpStateValue { kReceive = 0, kTransmit = 1, kStandby = 2 };
enum TxPortValue { kLpt1 = 0, kLpt2 = 1, kCom1 = 2, kCom2 = 3, kCom3 = 4, kAudioOut = 5 };

constexpr int kRingLen = 512;          // complex samples in the FFT input ring
constexpr int kMaxBlockLen = 2048;     // samples of the largest input block (Slow)
constexpr int kMaxDecimBlockLen = 16;  // decimated samples of the largest record (Fast)
constexpr int kWaterfallWidth = 256;   // pixels, and spectrum bins drawn per line
constexpr int kWaterfallHeight = 34;

struct StationState {
  StationState() = default;
  StationState(const StationState&) = delete;
  StationState& operator=(const StationState&) = delete;

  // Operating mode and selections.
  Relaxed<int> OpState{kStandby};
  int PrevOpState = kStandby;
  int TxPort = kCom1;
  int SpeedSel = kNormal;
  int TurboDiv = 1;
  Relaxed<int> DecoderSel{0};
  Relaxed<int> RxLsb{0};
  int TxLsb = 0;
  int SerialFormat = 0;
  int SerialSpeed = 0;
  Relaxed<bool> GrendoMode{false};
  Relaxed<bool> ShowPeaks{false};

  // Speed-dependent parameters (window thread, between receptions), set
  // together from Derive(SpeedSel, TurboDiv == 2) by SetSpeedParameters().
  int SampleRate = kSampleRate;
  int DecimFactor = 256;
  int BlockLen = 1024;
  int DecimBlockLen = 4;
  float BinWidthHz = 0.0f;
  float SymbolTime = 0.0f;
  int PeakHistLen = 128;
  std::string LSpeed = "ZN ";  // the speed tag shown under the text rows

  // Frequencies and display mapping.
  float RxCenterHz = 800.0f;
  float TxCenterHz = 800.0f;
  float TxShiftMult = 1.0f;
  Relaxed<float> CalPhase{0.0f};
  Relaxed<float> CalAmpl{1.0f};
  Relaxed<float> DisplayLowHz{0.0f};
  Relaxed<int> DisplayLowBin{0};
  int SpectrumBins = kWaterfallWidth;
  int PeakSearchLo = static_cast<int>(kWaterfallWidth / 2 - 38.25);  // 89
  int PeakSearchHi = static_cast<int>(kWaterfallWidth / 2 + 38.25);  // 166, exclusive
  Relaxed<float> PeakFreqHz{0.0f};
  Relaxed<float> TxToneHz{0.0f};

  // Transmit progress.
  std::string TxTextBuf;
  bool TxStartPending = false;
  bool TxLoop = false;
  int TxSecondHalf = 0;

  // Recording and playback.
  Relaxed<bool> ZerRecording{false};
  Relaxed<bool> WavRecording{false};
  Relaxed<bool> ZerHeaderPending{true};
  Relaxed<bool> WavPlayback{false};
  Relaxed<bool> ZerPlayback{false};
  Relaxed<bool> InputEof{false};
  Relaxed<bool> DecoderReset{false};

  // Input status.
  Relaxed<float> LevelPeak{0.0f};
  Relaxed<float> LevelAvg{0.0f};

  // Capture trigger (window thread only).
  std::string TriggerText;  // upper case, at most 128 characters; empty = never
  int TriggerLen = 0;
  int TriggerMatchPos = 0;
  bool Capturing = false;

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
