// The station controller: every operating command of the station, and the
// owner of the station state and of the engine's long-lived parts.
//
// Commands run on the window thread (the thread that created the
// WindowThread). Whatever a command shows goes through the StationView; the
// desktop window, the command-line tools and the tests drive the station
// only through this class.
#pragma once

#include <memory>
#include <string>

#include "core/nco.h"
#include "core/station_state.h"
#include "core/station_view.h"
#include "core/window_thread.h"
#include "io/file_reader.h"
#include "io/input_buffers.h"
#include "io/requeue.h"
#include "io/sound_input.h"
#include "io/wav_file.h"
#include "io/zer_file.h"
#include "rx/do_process.h"
#include "rx/rx_chain.h"

namespace zerun {

struct StationOptions {
  std::string logPath = "Zerun.log";  // the capture log
};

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
  StationState& State() { return st_; }
  RxChain& Rx() { return *rx_; }
  WavWriter& WavRecorder() { return wav_writer_; }
  ZerFile& Zer() { return zer_; }
  InputBuffers& Input() { return input_; }
  TReQueBuffer& ReQueue() { return *requeue_; }
  std::shared_ptr<Nco> Oscillator() { return nco_; }

  // The live sound input used by RxButtClick (not owned; may be null).
  void SetSoundInput(SoundInput* input) { sound_input_ = input; }

  // Operating states.
  void RxButtClick();
  void PauseButtClick();
  void StopReceive();

  // Playback. The Begin...() forms do all but request the first block, so
  // that a caller can set up recordings first; StartPlayback() then starts
  // the flow. The ...Accept() forms do both, as the menu commands do.
  bool BeginWavPlayback(const std::string& path);
  bool BeginZerPlayback(const std::string& path);
  void StartPlayback();
  void WavFileOpenAccept(const std::string& path);
  void ZerFileOpenAccept(const std::string& path);

  // Speeds and Turbo Mode.
  void SpeedClick(int speedSel);
  void SpSlowClick() { SpeedClick(kSlow); }
  void SpNormalClick() { SpeedClick(kNormal); }
  void SpFastClick() { SpeedClick(kFast); }
  void TModeClick(bool checked);

  // Selections that act at the next block.
  void RxUSBClick() { st_.RxLsb = 0; }
  void RxLSBClick() { st_.RxLsb = 1; }
  void NativeDecoderClick() { st_.DecoderSel = 0; }
  void BelkoDecoderClick() { st_.DecoderSel = 1; }
  void ShowPkClick(bool checked);
  void GrendoModeClick();

  // Recording set-up and the recording switches.
  void SetupWavSaveAccept(const std::string& path);
  void SetupZerSaveAccept(const std::string& path);
  void WavRecLedClick();
  void ZerRecLedClick();

  // A click on the waterfall at column x.
  void WFallMouseDown(int x);

  // The idle handler: a played file that has ended brings the station to
  // standby. Window thread, whenever it has nothing else to do.
  void AppIdle();

  // Quitting: stops reception, closes the recordings and the capture log.
  void Quit();

 private:
  void SetupRecording(RecordingFile& file, Relaxed<bool>& recording, RecLed led,
                      const std::string& ext, const std::string& path);
  void RecLedClick(RecordingFile& file, Relaxed<bool>& recording, RecLed led,
                   const std::string& ext, FileDialog dialog);
  void ShowReceiveLabels();
  void EnterReceive();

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
  SoundInput* sound_input_ = nullptr;
};

}  // namespace zerun
