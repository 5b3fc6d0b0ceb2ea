// The station controller: every operating command of the station, and the
// owner of the station state and of the engine's long-lived parts.
//
// Commands run on the window thread (the thread that created the
// WindowThread). Whatever a command shows goes through the StationView; the
// desktop window, the command-line tools and the tests drive the station
// only through this class, and read it through Snapshot().
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "core/nco.h"
#include "core/station_state.h"
#include "core/station_view.h"
#include "core/window_thread.h"
#include "io/file_reader.h"
#include "io/input_buffers.h"
#include "io/requeue.h"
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
  std::string logPath = "Zerun.log";  // the capture log
};

// What views and tools may read of the station: a copy taken on the window
// thread. Figures of a reception (blocks, latency) are complete once the
// station has left receive.
struct StationSnapshot {
  int opState = kStandby;
  int txPort = kCom1;
  int speedSel = kNormal;
  int turboDiv = 1;
  int decoderSel = 0;
  int rxLsb = 0;
  int txLsb = 0;
  int serialFormat = 0;  // 0 native, 1 Corvan
  int serialSpeed = 0;   // 0 9600, 1 19200 baud
  bool grendoMode = false;
  bool showPeaks = false;
  SpeedParams speed{};  // the parameters of speedSel and turboDiv

  float rxCenterHz = 0.0f;
  float txCenterHz = 0.0f;
  float txShiftMult = 1.0f;
  float calPhase = 0.0f;  // audio-out phase correction, degrees
  float calAmpl = 1.0f;   // audio-out Q amplitude correction
  float displayLowHz = 0.0f;
  int displayLowBin = 0;
  float peakFreqHz = 0.0f;  // the strongest bin of the last block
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

// Where a reception takes its blocks from.
enum class RxSource { kLive, kWavFile, kZerFile };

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

  // ---- live sound ----
  // Opens a sound input by name or number (empty: the default) on a sound
  // back end (kAuto: the native one when a server answers) for RxButtClick;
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
  void RxButtClick();
  void PauseButtClick();
  void StopReceive();

  // ---- playback ----
  // The Begin...() forms do all but request the first block, so that a
  // caller can set up recordings first; StartPlayback() then starts the
  // flow. The ...Accept() forms do both, as the menu commands do.
  bool BeginWavPlayback(const std::string& path);
  bool BeginZerPlayback(const std::string& path);
  void StartPlayback();
  void WavFileOpenAccept(const std::string& path);
  void ZerFileOpenAccept(const std::string& path);

  // ---- speeds and Turbo Mode ----
  void SpeedClick(int speedSel);
  void SpSlowClick() { SpeedClick(kSlow); }
  void SpNormalClick() { SpeedClick(kNormal); }
  void SpFastClick() { SpeedClick(kFast); }
  void TModeClick(bool checked);

  // ---- selections that act at the next block ----
  void RxUSBClick() { st_.RxLsb = 0; }
  void RxLSBClick() { st_.RxLsb = 1; }
  void NativeDecoderClick() { st_.DecoderSel = 0; }
  void BelkoDecoderClick() { st_.DecoderSel = 1; }
  void SequenceDecoderClick() { st_.DecoderSel = 2; }
  void ShowPkClick(bool checked);
  void GrendoModeClick();

  // ---- frequencies ----
  // The receive centre (Hz): the displayed range and the mixer follow; a
  // running recording starts a new segment.
  void SetRxCenterHz(float hz);
  // A click on the waterfall at column x retunes while receiving live.
  void WFallMouseDown(int x);

  // ---- capture trigger ----
  // The trigger dialog's OK: the text in upper case, at most 128 characters;
  // a different text restarts the match and ends a capture.
  void SetTriggerText(const std::string& text);

  // ---- audio out ----
  // The tone and calibration of the I/Q output; taken up at its next buffer.
  void SetTxToneHz(float hz) { st_.TxToneHz = hz; }
  void SetCalibration(float phaseDeg, float ampl);
  // Starts the I/Q output on a sound output by name or number (empty: the
  // default) of a sound back end. False when it cannot start; the messages are out.
  bool StartAudioOut(const std::string& device, AudioBackend backend = AudioBackend::kAuto);
  void StopAudioOut();
  // Whether audio out runs: it stops by itself when its device goes away.
  bool AudioOutRunning() const { return audio_out_ != nullptr; }

  // ---- recording set-up and the recording switches ----
  void SetupWavSaveAccept(const std::string& path);
  void SetupZerSaveAccept(const std::string& path);
  void WavRecLedClick();
  void ZerRecLedClick();

  // The idle handler: a played file that has ended brings the station to
  // standby. Window thread, whenever it has nothing else to do.
  void AppIdle();

  // Quitting: stops reception and audio out, closes the recordings and the
  // capture log.
  void Quit();

  // ---- transmission (station_transmit.cpp) ----

  // The sound output that transmit on audio out plays through (empty: the
  // system's default).
  void SetTxAudioDevice(const std::string& device) { tx_audio_device_ = device; }
  TxOutputs& TxOut() { return *tx_out_; }
  TThreadedTimer& RxTxTimer() { return *rx_tx_timer_; }
  const TxScheduler& TxSchedule() const { return tx_sched_; }
  bool Transmitting() const { return st_.OpState == kTransmit; }
  int TxSecondHalf() const { return st_.TxSecondHalf; }
  bool TxLoop() const { return st_.TxLoop; }
  // The audio-out centre (Hz) and tone spacing factor, used from the next tone.
  void SetTxCenterHz(float hz) { st_.TxCenterHz = hz; }
  void SetTxShiftMult(float factor) { st_.TxShiftMult = factor; }

  // Starts transmission (ignored while transmitting).
  void TxButtClick();
  // One symbol: the symbol clock's tick handler.
  void RxTxTimerTimer();
  // Releases the transmit output; does nothing unless transmitting.
  void TxReleasePort(int port);

  // The entry area. InAreaKeyPress filters a typed character: it returns the
  // character to insert at the caret, or -1 when the key is used up here.
  // SetInAreaText takes the whole text after an edit (filtered and cut to
  // 511 characters); InAreaText is what the transmitter will send.
  int InAreaKeyPress(int code);
  void SetInAreaText(const std::string& text);
  const std::string& InAreaText() const { return in_area_; }
  // Beacon text from a file: false (after a warning) when it has no usable
  // first line.
  bool BeaconFileOpenAccept(const std::string& path);
  void BeaconFileOpenCancel();

  // Transmit port and serial selections.
  void TxPortClick(int port);
  void LPT1Click() { TxPortClick(kLpt1); }
  void LPT2Click() { TxPortClick(kLpt2); }
  void COM1Click() { TxPortClick(kCom1); }
  void COM2Click() { TxPortClick(kCom2); }
  void COM3Click() { TxPortClick(kCom3); }
  void AudioOutClick() { TxPortClick(kAudioOut); }
  void Speed9k6Click() { st_.SerialSpeed = 0; }
  void Speed19k2Click() { st_.SerialSpeed = 1; }
  void NativeFormatClick() { st_.SerialFormat = 0; }
  void CorvanFormatClick() { st_.SerialFormat = 1; }
  void TxUSBClick() { st_.TxLsb = 0; }
  void TxLSBClick() { st_.TxLsb = 1; }

 private:
  // The one way into receive: leaves what runs, shows the waterfall, starts
  // the processing thread for the source and enters receive. False (and
  // standby as before) when the source cannot start.
  bool StartReception(RxSource source);
  // A recording file holds one speed: a change of speed or Turbo Mode ends
  // the recording that is set up, with a notice.
  void EndZerRecordingBeforeSpeedChange(int speedSel, int turboDiv);
  void CloseRecordings();
  void SetupRecording(RecordingFile& file, Relaxed<bool>& recording, RecLed led,
                      const std::string& ext, const std::string& path);
  void RecLedClick(RecordingFile& file, Relaxed<bool>& recording, RecLed led,
                   const std::string& ext, FileDialog dialog);
  void InitTransmit();
  void QuitTransmit();
  void LeaveTransmit();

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
  std::unique_ptr<IqSynthesizer> synth_;
  std::unique_ptr<SoundOutput> audio_out_;
  std::atomic<unsigned> receive_run_{0};    // counts stops of reception
  std::atomic<unsigned> audio_out_run_{0};  // counts stops of audio out

  std::unique_ptr<TxOutputs> tx_out_;
  std::unique_ptr<TThreadedTimer> rx_tx_timer_;
  TxScheduler tx_sched_;
  std::string in_area_;
  std::string tx_audio_device_;
};

}  // namespace zerun
