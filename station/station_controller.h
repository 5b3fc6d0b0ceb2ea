// The station controller: the station's one face. Every operating command
// of the station, and the owner of the station state and of its parts: the
// receiver (station_receiver.h), the transmitter, the rig, and spotting.
//
// Commands run on the window thread (the thread that created the
// WindowThread). They are the operator's verbs, each with its value (a toggle
// lives in the window). Whatever a command shows goes through the
// StationView; the desktop window, the command-line tools, the web face and
// the tests drive the station only through this class, read it through
// Snapshot() and hear of transmission through the tick observer. No accessor
// hands out a part of the engine, and this header names none: the parts
// are declared in station/ only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/band_news.h"
#include "core/radio_frequency.h"
#include "core/rig_settings.h"
#include "core/selections.h"
#include "core/speed_params.h"
#include "core/spot_values.h"
#include "core/station_state.h"
#include "core/station_view.h"
#include "core/window_thread.h"
#include "station/station_snapshot.h"

namespace zerun {

class PortIo;
class SerialLine;
class SoundInput;
class StationReceiver;
class StationSpotting;

struct StationOptions {
  StationOptions() = default;
  explicit StationOptions(std::string log) : logPath(std::move(log)) {}

  std::string logPath = "Zerun.log";  // the capture log
  // The transmitter's port access; empty: the real parallel port (ppdev) and
  // serial line. Tests plug in recorders here.
  std::function<std::unique_ptr<PortIo>()> makePortIo;
  std::function<std::unique_ptr<SerialLine>()> makeSerialLine;
};

using TxTickObserver = std::function<void(const TxTick&)>;

// The two recording files: the input audio (WAV) and the decimated baseband
// (a recording file, ".zer").
enum class RecordingKind { kWav, kZer };

// The path with its extension forced to ext (".wav", ".zer"): everything from
// the last "." of the file name is replaced, or ext is appended when the file
// name has no ".". A "." in a folder name does not count.
std::string ForceExtension(const std::string& path, const std::string& ext);

class StationController {
 public:
  // Builds the station in standby: start values, the speed parameters of the
  // Normal speed, the re-queue thread, the waterfall picture, the text screen
  // and the receive chain. If the chain cannot be set up, Failed() is true
  // after the message has been shown.
  StationController(WindowThread& window, StationView& view, StationOptions options = {});
  // Stops everything as quitting does.
  ~StationController();
  StationController(const StationController&) = delete;
  StationController& operator=(const StationController&) = delete;

  bool Failed() const { return failed_; }
  StationSnapshot Snapshot() const;
  // The operating state alone, cheap enough for a loop's every turn.
  bool Receiving() const { return st_.OpState == kReceive; }
  bool Transmitting() const { return st_.OpState == kTransmit; }

  // ---- live sound ----
  // Opens a sound input by name or number (empty: the default) on a sound
  // back end (kAuto: the native one when a server answers) for StartReceive;
  // the station owns it.
  void OpenSoundInput(const std::string& device, AudioBackend backend = AudioBackend::kAuto);
  // A sound input of the caller's (not owned; may be null), in place of the
  // one above. An input that loses its device while receiving shows why and
  // brings the station to standby.
  void SetSoundInput(SoundInput* input);
  // Input blocks lost because no buffer was free or the device overran, as
  // the sound input counts them.
  uint64_t SoundInputOverruns() const;

  // ---- operating states ----
  // Live reception from the sound input (nothing while receiving already).
  void StartReceive();
  // Standby: reception or transmission ends.
  void Standby();
  // Reception ends, the station stays in its state otherwise.
  void StopReceive();

  // ---- playback ----
  // How a played file is fed to the receive chain: by the station's own
  // threads as fast as they go, while the caller's window thread serves the
  // view (the window); by them at the pace of the file's own time, as a
  // sound card would hand it over (a file served as if heard live); or on
  // the caller's thread in a plain loop, as fast as it goes (RunPlayback: a
  // file decode with no window).
  enum class PlaybackThreads { kWorkers, kRealTime, kCaller };
  // Plays a file on the station's threads: a recording (".zer", or any file
  // that starts with a recording header) at the speed its header names,
  // anything else as a WAV file. False when it cannot start; the messages
  // are out.
  bool PlayFile(const std::string& path, PlaybackThreads threads = PlaybackThreads::kWorkers);
  // PlayFile in two steps, so that a caller can set up recordings between
  // them: BeginPlayback does all but request the first block, StartPlayback
  // starts the flow (kWorkers). With kCaller, RunPlayback plays the file
  // instead, to its end or until stop (may be empty) says so between
  // blocks, and leaves the station in standby.
  bool BeginPlayback(const std::string& path, PlaybackThreads threads = PlaybackThreads::kWorkers);
  void StartPlayback();
  void RunPlayback(const std::function<bool()>& stop = {});
  // Whether the file would be played as a recording.
  static bool IsRecordingFile(const std::string& path);
  // What a WAV file holds: every signal of the mode the band monitor finds
  // in it, the one with the most text first.
  static std::vector<BandSignal> SurveyBand(const std::string& path, const BandOptions& options,
                                            std::string* error,
                                            const std::function<void(double)>& progress = {});
  // A played file that has ended brings the station to standby. Window
  // thread, whenever it has nothing else to do.
  void EndFinishedPlayback();

  // ---- speeds and Turbo Mode ----
  // A receive or transmit in progress is restarted at the new speed.
  void SetSpeed(int speedSel);
  void SetTurbo(bool on);

  // ---- receive choices, taken up at the next block ----
  void SetRxLsb(bool lsb);
  void SelectDecoder(Decoder decoder);
  void SetShowPeaks(bool on);
  // The hard-limiting effect on the receive audio.
  void SetDistortion(bool on);
  // Steady carriers taken out of the native and alternate decoders' spectra
  // (the sequence decoder always takes them out of its own).
  void SetCarrierNotch(bool on);
  // The confidence squelch of the sequence and native decoders: text only
  // while a signal of the mode stands out.
  void SetSquelch(bool on);
  // The band monitor beside the station's receiver (none: off). It reads
  // live and WAV input, from the next block of a reception under way; its
  // news reach the view's ShowBandNews.
  void SetBandMonitor(std::optional<BandOptions> options);
  bool BandMonitorOn() const;

  // ---- frequencies ----
  // The receive centre (Hz): the displayed range and the mixer follow; a
  // running recording starts a new segment.
  void SetRxCenterHz(float hz);
  // Retunes to the frequency of waterfall column x, while receiving live.
  void TuneToColumn(int x);
  // Receives a signal at the values it was heard at: centre and sideband in
  // place; a new speed or Turbo Mode restarts a reception under way once,
  // for both together.
  void TuneTo(const ChannelValues& signal);

  // ---- capture trigger ----
  // The text in upper case, at most 128 characters; a different text
  // restarts the match and ends a capture.
  void SetTriggerText(const std::string& text);

  // ---- audio out ----
  // The tone and calibration of the I/Q output; taken up at its next buffer.
  void SetTxToneHz(float hz);
  void SetCalibration(float phaseDeg, float ampl);
  // Starts the I/Q output on a sound output by name or number (empty: the
  // default) of a sound back end. False when it cannot start; the messages are out.
  bool StartAudioOut(const std::string& device, AudioBackend backend = AudioBackend::kAuto);
  void StopAudioOut();
  // Whether audio out runs: it stops by itself when its device goes away.
  bool AudioOutRunning() const;

  // ---- recordings ----
  // The file a recording goes into: the window's dialogs force its
  // extension to ".wav" or ".zer" (kWithExtension); the command line keeps
  // the name as given (kAsGiven; playback tells the formats apart by their
  // first bytes). A recording that runs goes on into the new file. A file
  // that cannot be made is reported with the system's reason and forgotten.
  enum class RecordingName { kWithExtension, kAsGiven };
  void SetupRecording(RecordingKind kind, const std::string& path,
                      RecordingName naming = RecordingName::kWithExtension);
  // Starts or stops recording into the file set up; nothing without one.
  void SetRecording(RecordingKind kind, bool on);

  // ---- spotting (station_spotting.cpp) ----
  // Reports every station the band monitor hears calling in live reception
  // to the reception-report network, at the radio frequency of the dial, as
  // received by the station the settings name (off: reporting ends, and
  // what is pending goes out). Refused, with the reason and nothing changed,
  // when the settings are on and their call, locator, antenna or server do
  // not pass CheckSpotSettings. Spots and failures to send reach the view.
  std::string SetSpotting(const SpotSettings& settings);

  // Quitting: stops reception and audio out, ends spotting (what is pending
  // goes out), closes the recordings and the capture log.
  void Quit();

  // ---- transmission (station_transmit.cpp) ----

  // Starts transmission on the selected port (ignored while transmitting).
  void StartTransmit();
  // One symbol: the symbol clock's tick.
  void SymbolTick();
  // Hears of every symbol sent, after it has gone out (window thread); an
  // empty function stops that.
  void SetTxTickObserver(TxTickObserver observer) { tx_observer_ = std::move(observer); }
  // Releases the transmit output; does nothing unless transmitting.
  void ReleaseTxPort();

  // The sound output that transmit on audio out plays through (empty: the
  // system's default).
  void SetTxAudioDevice(const std::string& device) { tx_audio_device_ = device; }
  // The device file of a port (LPT1, LPT2, COM1..COM3) and what it is now.
  void SetTxDevicePath(int port, const std::string& path);
  std::string TxDevicePath(int port) const;
  // The audio-out centre (Hz) and tone spacing factor, used from the next tone.
  void SetTxCenterHz(float hz);
  void SetTxShiftMult(float factor);
  void SetTxLsb(bool lsb) { st_.TxLsb = lsb; }
  // The transmit port (refused while transmitting) and the serial line.
  void SelectTxPort(int port);
  void SetSerialFormat(SerialFormat format);
  void SetSerialBaud(SerialBaud baud);

  // ---- the rig (station_rig.cpp) ----

  // Chooses the rig that the transmitter keys (unless its PTT is none) and
  // whose dial frequency the snapshot carries; model 0: no rig. Opened on
  // the rig's worker; refused while transmitting.
  void SetRig(const RigSettings& settings);
  // Keys the rig for a second, to test its PTT (nothing while transmitting).
  void TestRigPtt();
  // The dial of a receiver without rig control (none: unknown). While no rig
  // is chosen the snapshot carries it as the dial, so that everything told
  // at radio frequency with a rig is told so with it too; a chosen rig's
  // reading comes first.
  void SetFixedDial(std::optional<FixedDial> dial) { fixed_dial_ = dial; }
  std::optional<FixedDial> FixedDialSet() const { return fixed_dial_; }

  // The entry area. FilterEntryKey filters a typed character: it returns the
  // character to insert at the caret, or -1 when the key is used up here.
  // SetEntryText takes the whole text after an edit (filtered and cut to 511
  // characters); EntryText is what the transmitter will send.
  int FilterEntryKey(int code);
  void SetEntryText(const std::string& text);
  const std::string& EntryText() const { return in_area_; }
  // Beacon text from a file: false (after a warning) when it has no usable
  // first line.
  bool LoadBeacon(const std::string& path);
  void ClearBeacon();

 private:
  struct Transmitter;  // station_transmit.cpp
  struct Rig;          // station_rig.cpp

  // The one way into receive: leaves what runs, shows the waterfall, starts
  // reception from the source and enters receive. False (and standby as
  // before) when the source cannot start.
  bool StartReception(RxSource source, PlaybackThreads threads);
  bool BeginWavPlayback(const std::string& path, PlaybackThreads threads);
  bool BeginZerPlayback(const std::string& path, PlaybackThreads threads);
  void SetOpState(int state);
  // The speed parameters and the display range reach the blocks.
  void ApplySpeed();
  // Stops what runs, takes the speed and Turbo Mode (and a signal's centre
  // and sideband, when tuning to one) and starts it again.
  void ChangeSpeed(int speedSel, int turboDiv, const ChannelValues* tune = nullptr);
  void ApplyDisplayRange();
  // A recording file holds one speed: a change of speed or Turbo Mode ends
  // the recording that is set up, with a notice.
  void EndZerRecordingBeforeSpeedChange(int speedSel, int turboDiv);
  // The band monitor's news of a block: to the view, then to spotting.
  void BandNewsHeard(const std::vector<BandNews>& news);
  void InitTransmit();
  void QuitTransmit();
  void LeaveTransmit();
  void FillTransmit(TransmitSnapshot& s) const;
  // The rig's PTT around a transmission: KeyRig is false (after the
  // message) when the rig cannot be keyed; UnkeyRig unkeys what KeyRig keyed.
  void InitRig();
  bool KeyRig();
  void UnkeyRig();
  void QuitRig();
  void FillRig(RigSnapshot& s) const;

  WindowThread& window_;
  StationView& view_;
  StationOptions options_;
  StationState st_;
  bool failed_ = false;
  bool quit_ = false;

  std::unique_ptr<StationReceiver> receiver_;
  std::unique_ptr<Transmitter> tx_;
  std::unique_ptr<Rig> rig_;
  std::unique_ptr<StationSpotting> spotting_;

  TxTickObserver tx_observer_;
  std::string in_area_;
  std::string tx_audio_device_;
  std::optional<FixedDial> fixed_dial_;
  double live_start_utc_ = 0.0;  // when the last live reception started (UTC seconds)
};

}  // namespace zerun
