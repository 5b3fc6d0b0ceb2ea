#include "ui/station/station_controller.h"

#include <cctype>

#include "io/sound_backend.h"
#include "rx/spectrum.h"
#include "tx/audio_out.h"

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
  InitTransmit();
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
  QuitTransmit();
  StopReceive();
  StopAudioOut();
  zer_.ZerClose();
  wav_writer_.WavClose();
  st_.ZerRecording = false;
  st_.WavRecording = false;
  rx_->screen.CloseLog();
}

// ---- operating states ----

void StationController::StopReceive() {
  if (st_.OpState != kReceive) return;
  receive_run_.fetch_add(1);  // news of a lost input from this run is stale now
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

  // Text still open to revision is final once the input has stopped.
  rx_->screen.SettleTail();
  rx_->screen.CloseLog();
  st_.Capturing = false;
  st_.TriggerMatchPos = 0;
  view_.SetCaptureShown(false);
}

bool StationController::StartReception(RxSource source) {
  if (st_.OpState == kReceive) StopReceive();
  LeaveTransmit();
  st_.TxLoop = false;
  view_.SetWaterfallShown(true);
  view_.RepaintWaterfall(rx_->bitmap);
  view_.SetTxIndicator(false);
  // A played recording cannot be recorded again: its LEDs stay hidden.
  if (source != RxSource::kZerFile) view_.SetRecLedsShown(true);

  if (source != RxSource::kZerFile) input_.Reset(st_.BlockLen);
  RxFrontEnd& fe = rx_->frontEnd;
  fe.Configure(Derive(st_.SpeedSel, st_.TurboDiv == 2));
  fe.SetMixHz(st_.DisplayLowHz);
  fe.SetDistortion(st_.GrendoMode);
  fe.ClearRing();
  // Before the processing thread exists: the decoder is its own after that.
  rx_->sequence.Reset(st_.TurboDiv == 2);
  rx_->latency.Clear();
  st_.WavPlayback = source == RxSource::kWavFile;
  st_.ZerPlayback = source == RxSource::kZerFile;
  st_.InputEof = false;
  proc_thread_ = std::make_unique<TDoProcess>(window_, st_, view_, *rx_, input_, zer_);
  proc_thread_->SetPriority(ThreadPriority::kHighest);

  if (source == RxSource::kLive && (!sound_input_ || !sound_input_->StartSoundInput())) {
    if (!sound_input_) view_.ShowError("Audio input error", "There is no sound input.");
    // The station cannot receive: the processing thread goes, and the main
    // window closes, which ends the program.
    st_.ProcStopEvent.Set();
    proc_thread_->WaitFor();
    proc_thread_.reset();
    view_.SetRecLedsShown(false);
    view_.SetWaterfallShown(false);
    view_.CloseMainWindow();
    return false;
  }
  if (source == RxSource::kWavFile) {
    file_thread_ = std::make_unique<TGetBuffer>(window_, st_, wav_reader_, input_);
  }
  st_.OpState = kReceive;
  view_.SetOpButton(kReceive);
  view_.SetRangeText(st_.RangeText());
  if (st_.ShowPeaks) view_.SetPeakCaption("Current peak");
  if (source != RxSource::kZerFile) view_.SetDistortionLabel(st_.GrendoMode ? "Grendoizer" : "");
  rx_->alternate.ResetAlternate();
  st_.DecoderReset = true;
  return true;
}

void StationController::RxButtClick() {
  if (st_.OpState == kReceive) return;
  StartReception(RxSource::kLive);
}

void StationController::PauseButtClick() {
  if (st_.OpState == kStandby) return;
  LeaveTransmit();
  StopReceive();
  st_.TxLoop = false;
  view_.SetTxIndicator(false);
  st_.OpState = kStandby;
  view_.SetOpButton(kStandby);
}

// ---- live sound ----

void StationController::OpenSoundInput(const std::string& device, AudioBackend backend) {
  owned_input_ = MakeSoundInput(backend, st_, view_, input_, device);
  SetSoundInput(owned_input_.get());
}

void StationController::SetSoundInput(SoundInput* input) {
  sound_input_ = input;
  if (!input) return;
  // Called on the back end's thread; the news goes to the window thread, and
  // counts only while the reception that lost its device still runs (a stop
  // counts a new run).
  input->SetLostHandler([this](const std::string& text) {
    const unsigned run = receive_run_.load();
    window_.Post([this, run, text] {
      if (run != receive_run_.load() || st_.OpState != kReceive || st_.WavPlayback ||
          st_.ZerPlayback)
        return;
      view_.ShowError("Audio input error", text);
      PauseButtClick();
    });
  });
}

uint64_t StationController::SoundInputOverruns() const {
  return sound_input_ ? sound_input_->Overruns() : 0;
}

// ---- playback ----

void StationController::CloseRecordings() {
  wav_writer_.WavClose();
  st_.WavRecording = false;
  view_.SetRecLed(RecLed::kWav, false);
  zer_.ZerClose();
  st_.ZerRecording = false;
  view_.SetRecLed(RecLed::kZer, false);
}

bool StationController::BeginWavPlayback(const std::string& path) {
  CloseRecordings();
  std::string message;
  if (wav_reader_.WavOpenRead(path, &message) != 0) {
    view_.ShowWarning(message);
    return false;
  }
  return StartReception(RxSource::kWavFile);
}

bool StationController::BeginZerPlayback(const std::string& path) {
  CloseRecordings();
  zer_.SetFileName(path);
  std::string recordedOn;
  if (!zer_.ZerOpenRead(&recordedOn)) {
    zer_.ZerClose();
    return false;
  }
  view_.SetInAreaText(recordedOn);
  return StartReception(RxSource::kZerFile);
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

void StationController::EndZerRecordingBeforeSpeedChange(int speedSel, int turboDiv) {
  if (speedSel == st_.SpeedSel && turboDiv == st_.TurboDiv) return;
  const std::string name = zer_.FileName();
  if (name.empty() || st_.ZerPlayback) return;
  zer_.ZerClose();
  st_.ZerRecording = false;
  view_.SetRecLed(RecLed::kZer, false);
  view_.ShowWarning("The recording into " + name + " has ended: a recording file holds one speed.");
}

void StationController::SpeedClick(int speedSel) {
  st_.PrevOpState = st_.OpState;
  PauseButtClick();
  EndZerRecordingBeforeSpeedChange(speedSel, st_.TurboDiv);
  st_.SpeedSel = speedSel;
  st_.SetSpeedParameters();
  view_.SetSpeedTag(st_.LSpeed);
  if (st_.PrevOpState == kReceive) RxButtClick();
  if (st_.PrevOpState == kTransmit) TxButtClick();
}

void StationController::TModeClick(bool checked) {
  st_.PrevOpState = st_.OpState;
  PauseButtClick();
  EndZerRecordingBeforeSpeedChange(st_.SpeedSel, checked ? 2 : 1);
  st_.TurboDiv = checked ? 2 : 1;
  st_.SetSpeedParameters();
  if (st_.PrevOpState == kReceive) RxButtClick();
  if (st_.PrevOpState == kTransmit) TxButtClick();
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
  rx_->frontEnd.SetDistortion(st_.GrendoMode);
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

// ---- frequencies ----

void StationController::SetRxCenterHz(float hz) {
  st_.RxCenterHz = hz;
  st_.SetDisplayRange();
  rx_->frontEnd.SetMixHz(st_.DisplayLowHz);
  // Asked for after the range has changed, so that a header written in
  // between cannot carry the old range into the new segment.
  if (st_.ZerRecording) st_.ZerHeaderPending = true;
  if (st_.OpState == kReceive) view_.SetRangeText(st_.RangeText());
}

void StationController::WFallMouseDown(int x) {
  if (st_.OpState != kReceive || st_.ZerPlayback) return;
  SetRxCenterHz(ClickedCenterHz(st_, x));
}

// ---- capture trigger ----

void StationController::SetTriggerText(const std::string& text) {
  std::string upper;
  for (unsigned char c : text.substr(0, 128)) upper.push_back(static_cast<char>(std::toupper(c)));
  if (upper == st_.TriggerText) return;
  st_.TriggerMatchPos = 0;
  st_.Capturing = false;
  view_.SetCaptureShown(false);
  st_.TriggerText = upper;
  st_.TriggerLen = static_cast<int>(upper.size());
}

// ---- audio out ----

void StationController::SetCalibration(float phaseDeg, float ampl) {
  st_.CalPhase = phaseDeg;
  st_.CalAmpl = ampl;
}

bool StationController::StartAudioOut(const std::string& device, AudioBackend backend) {
  StopAudioOut();
  synth_ = std::make_unique<IqSynthesizer>(st_, nco_);
  auto out = MakeSoundOutput(
      backend, st_, view_, *requeue_,
      [this](int16_t* frames, int count) { synth_->Refill(frames, count); }, device);
  // An output that loses its device says so once and stops.
  out->SetLostHandler([this](const std::string& text) {
    const unsigned run = audio_out_run_.load();
    window_.Post([this, run, text] {
      if (run != audio_out_run_.load() || !audio_out_) return;
      view_.ShowError("Audio output error", text);
      StopAudioOut();
    });
  });
  if (!out->StartSoundOutput() || !out->ResumeSoundOutput()) {
    out->StopSoundOutput();
    synth_.reset();
    return false;
  }
  audio_out_ = std::move(out);
  return true;
}

void StationController::StopAudioOut() {
  audio_out_run_.fetch_add(1);
  if (audio_out_) audio_out_->StopSoundOutput();
  audio_out_.reset();
  synth_.reset();
}

// ---- what views and tools read ----

StationSnapshot StationController::Snapshot() const {
  StationSnapshot s;
  s.opState = st_.OpState;
  s.txPort = st_.TxPort;
  s.speedSel = st_.SpeedSel;
  s.turboDiv = st_.TurboDiv;
  s.decoderSel = st_.DecoderSel;
  s.rxLsb = st_.RxLsb;
  s.txLsb = st_.TxLsb;
  s.serialFormat = st_.SerialFormat;
  s.serialSpeed = st_.SerialSpeed;
  s.grendoMode = st_.GrendoMode;
  s.showPeaks = st_.ShowPeaks;
  s.speed = Derive(st_.SpeedSel, st_.TurboDiv == 2);
  s.rxCenterHz = st_.RxCenterHz;
  s.txCenterHz = st_.TxCenterHz;
  s.txShiftMult = st_.TxShiftMult;
  s.calPhase = st_.CalPhase;
  s.calAmpl = st_.CalAmpl;
  s.displayLowHz = st_.DisplayLowHz;
  s.displayLowBin = st_.DisplayLowBin;
  s.peakFreqHz = st_.PeakFreqHz;
  s.rangeText = st_.RangeText();
  s.wavPlayback = st_.WavPlayback;
  s.zerPlayback = st_.ZerPlayback;
  s.inputEof = st_.InputEof;
  s.wavRecording = st_.WavRecording;
  s.zerRecording = st_.ZerRecording;
  s.wavFileName = wav_writer_.FileName();
  s.zerFileName = zer_.FileName();
  s.zerWriteErrors = zer_.WriteErrors();
  s.zerRecordsRead = zer_.RecordsRead();
  s.triggerText = st_.TriggerText;
  s.triggerMatchPos = st_.TriggerMatchPos;
  s.capturing = st_.Capturing;
  s.captureLogOpen = rx_->screen.LogOpen();
  s.blocksCompleted = input_.Completed();
  s.blocksDropped = input_.Dropped();
  if (!proc_thread_) {  // the histogram is the processing thread's while it runs
    const LatencyHistogram& lat = rx_->latency;
    s.latencyCount = lat.Count();
    s.latencyMedianMs = lat.Percentile(0.5);
    s.latencyP99Ms = lat.Percentile(0.99);
    s.latencyMaxMs = lat.Percentile(1.0);
  }
  return s;
}

}  // namespace zerun
