// What views and tools may read of the station: a copy taken on the window
// thread, in one part per part of the station, each filled by its part:
// reception, transmission, the rig and spotting. Figures of a reception
// (blocks, latency) are complete once the station has left receive.
// Plain values; the face of the station names no engine header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/radio_frequency.h"
#include "core/rig_settings.h"
#include "core/selections.h"
#include "core/speed_params.h"

namespace zerun {

// Reception: the speed and receive choices, the tuning, the signal the
// sequence decoder follows, playback, recordings, the capture trigger and
// the figures of the last reception.
struct ReceiveSnapshot {
  int speedSel = kNormal;
  int turboDiv = 1;
  Decoder decoder = Decoder::kNative;
  bool rxLsb = false;
  bool distortion = false;
  bool showPeaks = false;
  bool carrierNotch = false;
  bool squelch = false;
  bool bandMonitor = false;
  SpeedParams speed{};  // the parameters of speedSel and turboDiv

  float rxCenterHz = 0.0f;
  float displayLowHz = 0.0f;
  int displayLowBin = 0;
  float peakFreqHz = 0.0f;  // the strongest bin of the last block
  // The sequence decoder's signal: whether it follows one, and the frequency
  // (Hz) of its centre tone, which may lie up to 8 tone steps from the
  // receive centre.
  bool signalLocked = false;
  float signalCentreHz = 0.0f;
  // Its drift as told ("drifting +8.1 Hz/min"), empty while it is steady or
  // not yet known.
  std::string signalDrift;
  std::string rangeText;

  bool wavPlayback = false;
  bool zerPlayback = false;
  bool inputEof = false;

  bool wavRecording = false;
  bool zerRecording = false;
  std::string wavFileName;  // empty: no recording file set up
  std::string zerFileName;
  uint64_t zerWriteErrors = 0;
  uint64_t zerRecordsRead = 0;  // played since the recording file was opened

  std::string triggerText;
  int triggerMatchPos = 0;
  bool capturing = false;
  bool captureLogOpen = false;

  // Since the last start of reception.
  uint64_t blocksCompleted = 0;  // handed over by the input
  uint64_t blocksDropped = 0;    // skipped because processing was 16 behind
  double latencyMedianMs = 0.0;  // live blocks, capture to end of processing
  double latencyP99Ms = 0.0;
  double latencyMaxMs = 0.0;
  uint64_t latencyCount = 0;
};

// Transmission: the port and tone settings, the audio-out calibration, the
// symbol clock's interval, the last tone sent, the character being sent (0
// while idle) and which half of it, loop mode (the beacon), and tone
// writes that failed on the claimed port.
struct TransmitSnapshot {
  int txPort = kCom1;
  bool txLsb = false;
  SerialFormat serialFormat = SerialFormat::kNative;
  SerialBaud serialBaud = SerialBaud::k9600;
  float txCenterHz = 0.0f;
  float txShiftMult = 1.0f;
  float calPhase = 0.0f;  // audio-out phase correction, degrees
  float calAmpl = 1.0f;   // audio-out Q amplitude correction

  uint32_t txIntervalMs = 0;
  int txLastTone = 0;
  int txCurrentChar = 0;
  bool txSecondHalf = false;
  bool txClockRunning = false;  // the symbol clock ticks
  bool txLoop = false;
  uint64_t txWriteErrors = 0;
  std::string txLastWriteError;
};

// The rig: the one chosen, whether it answered its last reading, whether
// the station keeps it keyed (or may, after a failed unkey), its dial
// frequency (Hz) and mode, and its last failure.
struct RigSnapshot {
  RigSettings rig;
  std::string rigName;
  bool rigAnswering = false;
  bool rigKeyed = false;
  bool dialKnown = false;
  double dialHz = 0.0;
  std::string dialMode;
  Sideband dialSideband = Sideband::kUnknown;
  std::string rigError;
  // The dial is the operator's fixed dial (no rig chosen), not a rig's reading.
  bool dialFixed = false;
  // The radio frequency of an audio frequency heard now: nullopt unless the
  // dial is known and the rig is in a single-sideband mode.
  std::optional<double> RadioHz(double audioHz) const {
    if (!dialKnown) return std::nullopt;
    return RadioFrequencyHz(dialHz, dialSideband, audioHz);
  }
};

// Spotting: whether a reporter runs, the spots sent since the station
// started and the last failure to send.
struct SpotSnapshot {
  bool spotting = false;
  uint64_t spotsSent = 0;
  std::string spotError;
};

struct StationSnapshot : ReceiveSnapshot, TransmitSnapshot, RigSnapshot, SpotSnapshot {
  int opState = kStandby;
};

// One symbol of transmission, as the transmit observer hears of it after the
// tone has gone out.
struct TxTick {
  int tone = -1;               // the tone sent (0..16), or -1 for none
  int currentChar = 0;         // the character being sent, 0 while idle
  bool charCompleted = false;  // this tick sent a character's second tone
  bool loop = false;           // loop mode (the beacon)
};

}  // namespace zerun
