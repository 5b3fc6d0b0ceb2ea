#include "ui/station/station_controller.h"

#include <cmath>

#include "rx/spectrum.h"

namespace zerun {

std::string ForceExtension(const std::string& path, const std::string& ext) {
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && dot >= nameStart) return path.substr(0, dot) + ext;
  return path + ext;
}

StationController::StationController(WindowThread& window, StationView& view,
                                     StationOptions options)
    : window_(window),
      view_(view),
      options_(std::move(options)),
      nco_(std::make_shared<Nco>(std::make_shared<CosTable>())),
      zer_(st_) {
  // The speed handler of the starting speed fills the speed parameters; in
  // standby it starts nothing.
  SpeedClick(st_.SpeedSel);
  view_.SetRangeText("");

  input_.Reset(st_.BlockLen);
  requeue_ = std::make_unique<TReQueBuffer>(window_, st_, view_, input_, wav_writer_);
  requeue_->SetPriority(ThreadPriority::kHighest);

  rx_ = std::make_unique<RxChain>(st_, view_, nco_, zer_, options_.logPath);
  rx_->bitmap.Fill(NearestPaletteIndex(Rgb{0, 0, 128}));
  view_.SetWaterfallShown(false);
  if (!rx_->frontEnd.Ok()) {
    view_.ShowWarning("An error occurred when initialising the decimator");
    failed_ = true;
  }
}

StationController::~StationController() {
  Quit();
  requeue_->Stop();
}

void StationController::Quit() {
  if (quit_) return;
  quit_ = true;
  StopReceive();
  zer_.ZerClose();
  wav_writer_.WavClose();
  st_.ZerRecording = false;
  st_.WavRecording = false;
  rx_->screen.CloseLog();
}

// ---- operating states ----

void StationController::StopReceive() {
  if (st_.OpState != kReceive) return;
  view_.SetWaterfallShown(false);
  view_.SetRangeText("");
  view_.SetPeakCaption("");
  view_.SetRecLedsShown(false);
  view_.SetDistortionLabel("");

  if (proc_thread_) {
    st_.ProcStopEvent.Set();
    proc_thread_->SetPriority(ThreadPriority::kNormal);
    proc_thread_->WaitFor();
    proc_thread_.reset();
  }
  view_.SetPeakText("");

  if (st_.WavPlayback) {
    st_.FileStopEvent.Set();
    if (file_thread_) file_thread_->WaitFor();
    file_thread_.reset();
    wav_reader_.Close();
    st_.WavPlayback = false;
  } else if (sound_input_ && !st_.ZerPlayback) {
    sound_input_->StopSoundInput();
  }
  // Every buffer handed over comes back before the next start reuses them.
  input_.WaitAllReturned();

  if (st_.ZerPlayback) {
    zer_.ZerClose();
    view_.SetInAreaText("");
    st_.ZerPlayback = false;
  }
  view_.SetLevel(0, kLevelNavy);

  rx_->screen.CloseLog();
  st_.Capturing = false;
  st_.TriggerMatchPos = 0;
  view_.SetCaptureShown(false);
}

void StationController::ShowReceiveLabels() {
  view_.SetRangeText(st_.RangeText());
  if (st_.ShowPeaks) view_.SetPeakCaption("Current peak");
}

void StationController::EnterReceive() {
  rx_->alternate.ResetAlternate();
  st_.DecoderReset = true;
}

void StationController::RxButtClick() {
  if (st_.OpState == kReceive) return;
  st_.TxLoop = false;
  view_.SetWaterfallShown(true);
  view_.RepaintWaterfall(rx_->bitmap);
  view_.SetTxIndicator(false);
  view_.SetRecLedsShown(true);

  input_.Reset(st_.BlockLen);
  rx_->frontEnd.ClearRing();
  proc_thread_ = std::make_unique<TDoProcess>(window_, st_, view_, *rx_, input_, zer_);
  proc_thread_->SetPriority(ThreadPriority::kHighest);
  if (!sound_input_ || !sound_input_->StartSoundInput()) {
    if (!sound_input_) view_.ShowError("Audio input error", "There is no sound input.");
    // The station cannot receive: the processing thread goes, and the main
    // window closes, which ends the program.
    st_.ProcStopEvent.Set();
    proc_thread_->WaitFor();
    proc_thread_.reset();
    view_.SetRecLedsShown(false);
    view_.SetWaterfallShown(false);
    view_.CloseMainWindow();
    return;
  }
  st_.InputEof = false;
  st_.WavPlayback = false;
  st_.OpState = kReceive;
  view_.SetOpButton(kReceive);
  ShowReceiveLabels();
  view_.SetDistortionLabel(st_.GrendoMode ? "Grendoizer" : "");
  EnterReceive();
}

void StationController::PauseButtClick() {
  if (st_.OpState == kStandby) return;
  StopReceive();
  st_.TxLoop = false;
  view_.SetTxIndicator(false);
  st_.OpState = kStandby;
  view_.SetOpButton(kStandby);
}

// ---- playback ----

bool StationController::BeginWavPlayback(const std::string& path) {
  wav_writer_.WavClose();
  st_.WavRecording = false;
  view_.SetRecLed(RecLed::kWav, false);
  zer_.ZerClose();
  st_.ZerRecording = false;
  view_.SetRecLed(RecLed::kZer, false);

  std::string message;
  if (wav_reader_.WavOpenRead(path, &message) != 0) {
    view_.ShowWarning(message);
    return false;
  }
  if (st_.OpState == kReceive) StopReceive();
  st_.TxLoop = false;
  view_.SetWaterfallShown(true);
  view_.RepaintWaterfall(rx_->bitmap);
  view_.SetTxIndicator(false);

  input_.Reset(st_.BlockLen);
  rx_->frontEnd.ClearRing();
  proc_thread_ = std::make_unique<TDoProcess>(window_, st_, view_, *rx_, input_, zer_);
  proc_thread_->SetPriority(ThreadPriority::kHighest);
  st_.WavPlayback = true;
  st_.InputEof = false;
  st_.OpState = kReceive;
  view_.SetRecLedsShown(true);
  ShowReceiveLabels();
  view_.SetDistortionLabel(st_.GrendoMode ? "Grendoizer" : "");
  file_thread_ = std::make_unique<TGetBuffer>(window_, st_, wav_reader_, input_);
  view_.SetOpButton(kReceive);
  EnterReceive();
  return true;
}

bool StationController::BeginZerPlayback(const std::string& path) {
  wav_writer_.WavClose();
  st_.WavRecording = false;
  view_.SetRecLed(RecLed::kWav, false);
  zer_.ZerClose();
  st_.ZerRecording = false;
  view_.SetRecLed(RecLed::kZer, false);

  zer_.SetFileName(path);
  std::string recordedOn;
  if (!zer_.ZerOpenRead(&recordedOn)) {
    zer_.ZerClose();
    return false;
  }
  view_.SetInAreaText(recordedOn);
  if (st_.OpState == kReceive) StopReceive();
  st_.TxLoop = false;
  view_.SetWaterfallShown(true);
  view_.RepaintWaterfall(rx_->bitmap);
  view_.SetTxIndicator(false);

  rx_->frontEnd.ClearRing();
  proc_thread_ = std::make_unique<TDoProcess>(window_, st_, view_, *rx_, input_, zer_);
  proc_thread_->SetPriority(ThreadPriority::kHighest);
  st_.ZerPlayback = true;
  st_.InputEof = false;
  st_.OpState = kReceive;
  ShowReceiveLabels();
  view_.SetOpButton(kReceive);
  EnterReceive();
  return true;
}

void StationController::StartPlayback() {
  if (st_.OpState != kReceive) return;
  if (st_.WavPlayback) st_.FileReadEvent.Set();
  if (st_.ZerPlayback) st_.BlockReadyEvent.Set();
}

void StationController::WavFileOpenAccept(const std::string& path) {
  if (BeginWavPlayback(path)) StartPlayback();
}

void StationController::ZerFileOpenAccept(const std::string& path) {
  if (BeginZerPlayback(path)) StartPlayback();
}

void StationController::AppIdle() {
  if (st_.OpState == kReceive && st_.InputEof) {
    view_.SetOpButton(kStandby);
    PauseButtClick();
  }
}

// ---- speeds ----

void StationController::SpeedClick(int speedSel) {
  st_.PrevOpState = st_.OpState;
  PauseButtClick();
  const SpeedSpec& spec = SpeedSpecOf(speedSel);
  st_.SpeedSel = speedSel < 0 || speedSel > 2 ? kNormal : speedSel;
  st_.DecimFactor = spec.decimFactor;
  st_.BlockLen = spec.blockLen;
  st_.DecimBlockLen = st_.BlockLen / st_.DecimFactor;
  st_.LSpeed = spec.tag;
  st_.SetSpeedParameters();
  st_.SymbolTime = static_cast<float>(std::ldexp(1.0, spec.symbolLog2) / st_.SampleRate);
  view_.SetSpeedTag(st_.LSpeed);
  if (st_.PrevOpState == kReceive) RxButtClick();
}

void StationController::TModeClick(bool checked) {
  st_.PrevOpState = st_.OpState;
  PauseButtClick();
  st_.TurboDiv = checked ? 2 : 1;
  const double perSymbol = std::trunc(512.0 / st_.DecimBlockLen + 0.5);
  st_.PeakHistLen = static_cast<int>(std::trunc(perSymbol / st_.TurboDiv + 0.5));
  if (st_.PrevOpState == kReceive) RxButtClick();
  st_.LSpeed.resize(3, ' ');
  st_.LSpeed[2] = checked ? 'T' : ' ';
  view_.SetSpeedTag(st_.LSpeed);
}

// ---- selections ----

void StationController::ShowPkClick(bool checked) {
  st_.ShowPeaks = checked;
  if (checked) {
    if (st_.OpState == kReceive) view_.SetPeakCaption("Current peak");
  } else {
    view_.SetPeakCaption("");
    view_.SetPeakText("");
  }
}

void StationController::GrendoModeClick() {
  st_.GrendoMode = !st_.GrendoMode;
  if (st_.OpState == kReceive) view_.SetDistortionLabel(st_.GrendoMode ? "Grendoizer" : "");
}

// ---- recording ----

void StationController::SetupRecording(RecordingFile& file, Relaxed<bool>& recording, RecLed led,
                                       const std::string& ext, const std::string& path) {
  // A recording that runs goes on into the new file.
  bool remembered = recording;
  recording = false;
  file.CloseRecording();
  const std::string name = ForceExtension(path, ext);
  file.SetFileName(name);
  if (!file.OpenForRecording()) {
    view_.ShowWarning("Unable to open " + name + " for writing");
    file.SetFileName("");
    view_.SetRecLed(led, false);
    remembered = false;
  }
  recording = remembered;
}

void StationController::RecLedClick(RecordingFile& file, Relaxed<bool>& recording, RecLed led,
                                    const std::string& ext, FileDialog dialog) {
  if (file.FileName().empty()) {
    if (auto name = view_.AskFileName(dialog)) SetupRecording(file, recording, led, ext, *name);
  }
  if (file.FileName().empty()) return;
  recording = !recording;
  view_.SetRecLed(led, recording);
}

void StationController::SetupWavSaveAccept(const std::string& path) {
  SetupRecording(wav_writer_, st_.WavRecording, RecLed::kWav, ".wav", path);
}

void StationController::SetupZerSaveAccept(const std::string& path) {
  SetupRecording(zer_, st_.ZerRecording, RecLed::kZer, ".zer", path);
}

void StationController::WavRecLedClick() {
  RecLedClick(wav_writer_, st_.WavRecording, RecLed::kWav, ".wav", FileDialog::kSaveWav);
}

void StationController::ZerRecLedClick() {
  RecLedClick(zer_, st_.ZerRecording, RecLed::kZer, ".zer", FileDialog::kSaveZer);
}

// ---- waterfall ----

void StationController::WFallMouseDown(int x) {
  if (st_.OpState != kReceive || st_.ZerPlayback) return;
  st_.RxCenterHz = ClickedCenterHz(st_, x);
  st_.SetDisplayRange();
  // Asked for after the range has changed, so that a header written in
  // between cannot carry the old range into the new segment.
  if (st_.ZerRecording) st_.ZerHeaderPending = true;
  view_.SetRangeText(st_.RangeText());
}

}  // namespace zerun
