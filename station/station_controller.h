// The station controller: every operating command of the station, and the
// owner of the station state and of the engine's long-lived parts.
//
// Commands run on the window thread (the thread that created the
// WindowThread). They are the operator's verbs, each with its value (a toggle
// lives in the window). Whatever a command shows goes through the
// StationView; the desktop window, the command-line tools and the tests
// drive the station only through this class, read it through Snapshot() and
// hear of transmission through the tick observer. No accessor hands out a
// part of the engine.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/nco.h"
#include "core/radio_frequency.h"
#include "core/station_state.h"
#include "core/station_view.h"
#include "core/window_thread.h"
#include "io/file_reader.h"
#include "io/input_buffers.h"
#include "io/requeue.h"
#include "io/rig_control.h"
#include "io/sound_backend.h"
#include "io/sound_input.h"
#include "io/sound_output.h"
#include "io/wav_file.h"
#include "io/zer_file.h"
#include "rx/do_process.h"
#include "rx/rx_chain.h"
#include "tx/threaded_timer.h"
#include "tx/tx_outputs.h"
#include "tx/tx_text.h"

namespace zerun {

class IqSynthesizer;

struct StationOptions {
  StationOptions() = default;
  explicit StationOptions(std::string log) : logPath(std::move(log)) {}

  std::string logPath = "Zerun.log";  // the capture log
  // The transmitter's port access; empty: the real parallel port (ppdev) and
  // serial line. Tests plug in recorders here.
  std::function<std::unique_ptr<PortIo>()> makePortIo;
  std::function<std::unique_ptr<SerialLine>()> makeSerialLine;
};

// What views and tools may read of the station: a copy taken on the window
// thread. Figures of a reception (blocks, latency) are complete once the
// station has left receive.
struct StationSnapshot {
  int opState = kStandby;
  int txPort = kCom1;
  int speedSel = kNormal;
  int turboDiv = 1;
  Decoder decoder = Decoder::kNative;
  bool rxLsb = false;
  bool txLsb = false;
  SerialFormat serialFormat = SerialFormat::kNative;
  SerialBaud serialBaud = SerialBaud::k9600;
  bool distortion = false;
  bool showPeaks = false;
  bool carrierNotch = false;
  bool squelch = false;
  bool bandMonitor = false;
  SpeedParams speed{};  // the parameters of speedSel and turboDiv

  float rxCenterHz = 0.0f;
  float txCenterHz = 0.0f;
  float txShiftMult = 1.0f;
  float calPhase = 0.0f;  // audio-out phase correction, degrees
  float calAmpl = 1.0f;   // audio-out Q amplitude correction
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

  // Transmission: the symbol clock's interval, the last tone sent, the
  // character being sent (0 while idle) and which half of it, loop mode
  // (the beacon), and tone writes that failed on the claimed port.
  uint32_t txIntervalMs = 0;
  int txLastTone = 0;
  int txCurrentChar = 0;
  bool txSecondHalf = false;
  bool txClockRunning = false;  // the symbol clock ticks
  bool txLoop = false;
  uint64_t txWriteErrors = 0;
  std::string txLastWriteError;

  // The rig: the one chosen, whether it answered its last reading, whether
  // the station keeps it keyed (or may, after a failed unkey), its dial
  // frequency (Hz) and mode, and its last failure.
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

  // Since the last start of reception.
  uint64_t blocksCompleted = 0;  // handed over by the input
  uint64_t blocksDropped = 0;    // skipped because processing was 16 behind
  double latencyMedianMs = 0.0;  // live blocks, capture to end of processing
  double latencyP99Ms = 0.0;
  double latencyMaxMs = 0.0;
  uint64_t latencyCount = 0;
};

// One symbol of transmission, as the transmit observer hears of it after the
// tone has gone out.
struct TxTick {
  int tone = -1;               // the tone sent (0..16), or -1 for none
  int currentChar = 0;         // the character being sent, 0 while idle
  bool charCompleted = false;  // this tick sent a character's second tone
  bool loop = false;           // loop mode (the beacon)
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
  // and the receive front end. If the front end cannot be set up, Failed()
  // is true after the message has been shown.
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
  // Plays a file: a recording (".zer", or any file that starts with a
  // recording header) at the speed its header names, anything else as a
  // WAV file. False when it cannot start; the messages are out.
  bool PlayFile(const std::string& path);
  // PlayFile in two steps, so that a caller can set up recordings between
  // them: BeginPlayback does all but request the first block, StartPlayback
  // starts the flow.
  bool BeginPlayback(const std::string& path);
  void StartPlayback();
  // The file would be played as a recording, and what its first header says
  // (nullopt when it has none).
  static bool IsRecordingFile(const std::string& path);
  // What a WAV file holds: every signal of the mode the band monitor finds
  // in it, the one with the most text first (band_survey.h).
  static std::vector<BandSignal> SurveyBand(const std::string& path, const BandOptions& options,
                                            std::string* error,
                                            const std::function<void(double)>& progress = {});
  static std::optional<ZerHeaderInfo> RecordingHeader(const std::string& path) {
    return ReadZerHeaderInfo(path);
  }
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
  // while a signal of the mode stands out (rx_chain.h).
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
  bool AudioOutRunning() const { return audio_out_ != nullptr; }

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

  // Quitting: stops reception and audio out, closes the recordings and the
  // capture log.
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
  // The one way into receive: leaves what runs, shows the waterfall, starts
  // the processing thread for the source and enters receive. False (and
  // standby as before) when the source cannot start.
  bool StartReception(RxSource source);
  bool BeginWavPlayback(const std::string& path);
  bool BeginZerPlayback(const std::string& path);
  void SetOpState(int state);
  // The played file has ended (nothing for live input).
  bool InputEnded() const;
  // The speed parameters and the display range reach the blocks.
  void ApplySpeed();
  // Stops what runs, takes the speed and Turbo Mode (and a signal's centre
  // and sideband, when tuning to one) and starts it again.
  void ChangeSpeed(int speedSel, int turboDiv, const ChannelValues* tune = nullptr);
  void ApplyDisplayRange();
  // Changes the transmit outputs' tone settings.
  void ChangeTones(const std::function<void(TxToneSettings&)>& change);
  void ShowSoundError(const SoundError& error);
  // A recording file holds one speed: a change of speed or Turbo Mode ends
  // the recording that is set up, with a notice.
  void EndZerRecordingBeforeSpeedChange(int speedSel, int turboDiv);
  void CloseRecordings();
  RecordingFile& FileOf(RecordingKind kind);
  void InitTransmit();
  void QuitTransmit();
  void LeaveTransmit();
  // The rig's PTT around a transmission: KeyRig is false (after the
  // message) when the rig cannot be keyed; UnkeyRig unkeys what KeyRig keyed.
  void InitRig();
  bool KeyRig();
  void UnkeyRig();
  void QuitRig();

  WindowThread& window_;
  StationView& view_;
  StationOptions options_;
  StationState st_;
  bool failed_ = false;
  bool quit_ = false;

  std::shared_ptr<Nco> nco_;
  WavReader wav_reader_;
  WavWriter wav_writer_;
  ZerFile zer_;
  InputBuffers input_;
  std::unique_ptr<RxChain> rx_;
  std::unique_ptr<TReQueBuffer> requeue_;
  std::unique_ptr<TDoProcess> proc_thread_;
  std::unique_ptr<TGetBuffer> file_thread_;
  std::unique_ptr<SoundInput> owned_input_;
  SoundInput* sound_input_ = nullptr;
  RxSource rx_source_ = RxSource::kLive;  // of the reception that runs or ran last
  std::unique_ptr<IqSynthesizer> synth_;
  std::unique_ptr<SoundOutput> audio_out_;
  std::atomic<unsigned> receive_run_{0};    // counts stops of reception
  std::atomic<unsigned> audio_out_run_{0};  // counts stops of audio out

  std::unique_ptr<TxOutputs> tx_out_;
  std::unique_ptr<TThreadedTimer> rx_tx_timer_;
  TxScheduler tx_sched_;
  TxTickObserver tx_observer_;
  std::string in_area_;
  std::string tx_audio_device_;

  std::unique_ptr<RigControl> rig_;
  std::optional<FixedDial> fixed_dial_;
  bool rig_keyed_ = false;        // keyed for the transmission that runs
  uint64_t rig_key_request_ = 0;  // the rig's number of the key request that keyed it
  bool rig_lost_ = false;         // the rig stopped answering: its unkey failure is no news
};

}  // namespace zerun
