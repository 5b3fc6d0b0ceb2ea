#include "station/station_controller.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "io/sound_backend.h"
#include "rx/band_survey.h"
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
      synth_(std::make_unique<IqSynthesizer>(nco_)) {
  rx_ = std::make_unique<RxChain>(view_, nco_, &zer_, options_.logPath);
  InitTransmit();
  InitRig();
  // The speed command of the starting speed fills the speed parameters; in
  // standby it starts nothing.
  SetSpeed(st_.SpeedSel);
  view_.SetRangeText("");

  input_.Reset(st_.BlockLen);
  requeue_ = std::make_unique<TReQueBuffer>(
      window_, view_, input_, wav_writer_,
      RequeueEvents{st_.InDoneEvent, st_.OutDoneEvent, st_.ReQueStopEvent});
  requeue_->SetPriority(ThreadPriority::kHighest);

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
  QuitRig();
  StopReceive();
  StopAudioOut();
  zer_.ZerClose();
  wav_writer_.WavClose();
  zer_.SetRecording(false);
  wav_writer_.SetRecording(false);
  rx_->screen.CloseLog();
}

void StationController::SetOpState(int state) {
  st_.OpState = state;
  requeue_->SetReceiving(state == kReceive);
}

void StationController::ApplySpeed() {
  st_.SetSpeedParameters();
  zer_.SetDecimFactor(st_.DecimFactor);
  ChangeTones([&](TxToneSettings& t) { t.binWidthHz = st_.BinWidthHz; });
  ApplyDisplayRange();
}

void StationController::ApplyDisplayRange() {
  rx_->frontEnd.SetMixHz(st_.DisplayLowHz);
  rx_->SetDisplayLowBin(st_.DisplayLowBin);
  zer_.SetDisplayLowHz(st_.DisplayLowHz);
}

void StationController::ShowSoundError(const SoundError& error) {
  if (error.caption.empty()) {
    view_.ShowWarning(error.text);
  } else {
    view_.ShowError(error.caption, error.text);
  }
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
  } else if (sound_input_ && !zer_.Playing()) {
    sound_input_->StopSoundInput();
  }
  // Every buffer handed over comes back before the next start reuses them.
  input_.WaitAllReturned();

  if (zer_.Playing()) {
    zer_.ZerClose();
    view_.SetInAreaText("");
    zer_.SetPlaying(false);
  }
  view_.SetLevel(0, kLevelNavy);

  // Text still open to revision is final once the input has stopped.
  rx_->screen.SettleTail();
  rx_->screen.CloseLog();
  rx_->screen.EndCapture();
}

bool StationController::StartReception(RxSource source) {
  if (st_.OpState == kReceive) StopReceive();
  LeaveTransmit();
  tx_sched_.EndLoop();
  view_.SetWaterfallShown(true);
  view_.RepaintWaterfall(rx_->bitmap);
  view_.SetTxIndicator(false);
  // A played recording cannot be recorded again: its LEDs stay hidden.
  if (source != RxSource::kZerFile) view_.SetRecLedsShown(true);

  if (source != RxSource::kZerFile) input_.Reset(st_.BlockLen);
  // Before the processing thread exists: the chain is its own after that.
  rx_->Configure(Derive(st_.SpeedSel, st_.TurboDiv == 2));
  rx_->frontEnd.SetMixHz(st_.DisplayLowHz);
  rx_->frontEnd.SetDistortion(st_.Distortion);
  rx_->Restart();
  if (source != RxSource::kZerFile) rx_->SyncBandMonitor(true);
  rx_source_ = source;
  st_.WavPlayback = source == RxSource::kWavFile;
  zer_.SetPlaying(source == RxSource::kZerFile);
  proc_thread_ = std::make_unique<TDoProcess>(
      window_, view_, *rx_, input_, zer_, source,
      ProcessEvents{st_.BlockReadyEvent, st_.ProcStopEvent, st_.FileReadEvent});
  proc_thread_->SetPriority(ThreadPriority::kHighest);

  SoundError error;
  if (source == RxSource::kLive && (!sound_input_ || !sound_input_->StartSoundInput(&error))) {
    if (!sound_input_) error = SoundError{"Audio input error", "There is no sound input."};
    ShowSoundError(error);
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
    file_thread_ = std::make_unique<TGetBuffer>(window_, wav_reader_, input_,
                                                HandOffEvents{st_.InDoneEvent, st_.BlockReadyEvent},
                                                st_.FileReadEvent, st_.FileStopEvent);
  }
  SetOpState(kReceive);
  view_.SetOpButton(kReceive);
  view_.SetRangeText(st_.RangeText());
  if (rx_->ShowPeaks()) view_.SetPeakCaption("Current peak");
  if (source != RxSource::kZerFile) view_.SetDistortionLabel(st_.Distortion ? "Grendoizer" : "");
  return true;
}

bool StationController::InputEnded() const {
  switch (rx_source_) {
    case RxSource::kWavFile:
      return file_thread_ && file_thread_->Ended();
    case RxSource::kZerFile:
      return zer_.Ended();
    case RxSource::kLive:
      break;
  }
  return false;
}

void StationController::StartReceive() {
  if (st_.OpState == kReceive) return;
  StartReception(RxSource::kLive);
}

void StationController::Standby() {
  if (st_.OpState == kStandby) return;
  LeaveTransmit();
  StopReceive();
  tx_sched_.EndLoop();
  view_.SetTxIndicator(false);
  SetOpState(kStandby);
  view_.SetOpButton(kStandby);
}

// ---- live sound ----

void StationController::OpenSoundInput(const std::string& device, AudioBackend backend) {
  owned_input_ =
      MakeSoundInput(backend, input_, HandOffEvents{st_.InDoneEvent, st_.BlockReadyEvent}, device);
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
      if (run != receive_run_.load() || st_.OpState != kReceive || rx_source_ != RxSource::kLive)
        return;
      view_.ShowError("Audio input error", text);
      Standby();
    });
  });
}

uint64_t StationController::SoundInputOverruns() const {
  return sound_input_ ? sound_input_->Overruns() : 0;
}

// ---- playback ----

void StationController::CloseRecordings() {
  wav_writer_.WavClose();
  wav_writer_.SetRecording(false);
  view_.SetRecLed(RecLed::kWav, false);
  zer_.ZerClose();
  zer_.SetRecording(false);
  view_.SetRecLed(RecLed::kZer, false);
}

bool StationController::IsRecordingFile(const std::string& path) {
  return LooksLikeRecordingFile(path);
}

bool StationController::BeginPlayback(const std::string& path) {
  if (!IsRecordingFile(path)) return BeginWavPlayback(path);
  // A recording plays at the speed it was recorded at.
  const auto info = ReadZerHeaderInfo(path);
  if (info && info->speedSel >= 0 && info->speedSel != st_.SpeedSel) SetSpeed(info->speedSel);
  if (BeginZerPlayback(path)) return true;
  view_.ShowWarning(path + " cannot be played: its recording header is damaged.");
  return false;
}

bool StationController::PlayFile(const std::string& path) {
  if (!BeginPlayback(path)) return false;
  StartPlayback();
  return true;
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
  if (rx_source_ == RxSource::kWavFile) st_.FileReadEvent.Set();
  if (rx_source_ == RxSource::kZerFile) st_.BlockReadyEvent.Set();
}

void StationController::EndFinishedPlayback() {
  if (st_.OpState == kReceive && InputEnded()) {
    view_.SetOpButton(kStandby);
    Standby();
  }
}

// ---- speeds ----

void StationController::EndZerRecordingBeforeSpeedChange(int speedSel, int turboDiv) {
  if (speedSel == st_.SpeedSel && turboDiv == st_.TurboDiv) return;
  const std::string name = zer_.FileName();
  if (name.empty() || zer_.Playing()) return;
  zer_.ZerClose();
  zer_.SetRecording(false);
  view_.SetRecLed(RecLed::kZer, false);
  view_.ShowWarning("The recording into " + name + " has ended: a recording file holds one speed.");
}

void StationController::SetSpeed(int speedSel) {
  ChangeSpeed(speedSel, st_.TurboDiv);
}

void StationController::SetTurbo(bool on) {
  ChangeSpeed(st_.SpeedSel, on ? 2 : 1);
}

void StationController::ChangeSpeed(int speedSel, int turboDiv, const ChannelValues* tune) {
  st_.PrevOpState = st_.OpState;
  Standby();
  EndZerRecordingBeforeSpeedChange(speedSel, turboDiv);
  st_.SpeedSel = speedSel;
  st_.TurboDiv = turboDiv;
  ApplySpeed();
  view_.SetSpeedTag(st_.LSpeed);
  if (tune) {
    SetRxLsb(tune->lsb);
    SetRxCenterHz(static_cast<float>(tune->centreHz));
  }
  if (st_.PrevOpState == kReceive) StartReceive();
  if (st_.PrevOpState == kTransmit) StartTransmit();
}

void StationController::TuneTo(const ChannelValues& signal) {
  if (signal.speedSel != st_.SpeedSel || (signal.turbo ? 2 : 1) != st_.TurboDiv) {
    ChangeSpeed(signal.speedSel, signal.turbo ? 2 : 1, &signal);
    return;
  }
  SetRxLsb(signal.lsb);
  SetRxCenterHz(static_cast<float>(signal.centreHz));
}

// ---- receive choices ----

void StationController::SetRxLsb(bool lsb) {
  rx_->SetLsb(lsb);
}

void StationController::SelectDecoder(Decoder decoder) {
  rx_->SelectDecoder(decoder);
}

void StationController::SetShowPeaks(bool on) {
  rx_->SetShowPeaks(on);
  if (on) {
    if (st_.OpState == kReceive) view_.SetPeakCaption("Current peak");
  } else {
    view_.SetPeakCaption("");
    view_.SetPeakText("");
  }
}

void StationController::SetCarrierNotch(bool on) {
  rx_->SetNotch(on);
}

std::vector<BandSignal> StationController::SurveyBand(const std::string& path,
                                                      const BandOptions& options,
                                                      std::string* error,
                                                      const std::function<void(double)>& progress) {
  return SurveyBandFile(path, options, error, progress);
}

void StationController::SetSquelch(bool on) {
  rx_->SetSquelch(on);
}

void StationController::SetBandMonitor(std::optional<BandOptions> options) {
  rx_->SetBandMonitor(std::move(options));
}

bool StationController::BandMonitorOn() const {
  return rx_->BandMonitorSet();
}

void StationController::SetDistortion(bool on) {
  st_.Distortion = on;
  rx_->frontEnd.SetDistortion(on);
  if (st_.OpState == kReceive) view_.SetDistortionLabel(on ? "Grendoizer" : "");
}

// ---- recording ----

RecordingFile& StationController::FileOf(RecordingKind kind) {
  if (kind == RecordingKind::kWav) return wav_writer_;
  return zer_;
}

void StationController::SetupRecording(RecordingKind kind, const std::string& path,
                                       RecordingName naming) {
  RecordingFile& file = FileOf(kind);
  const RecLed led = kind == RecordingKind::kWav ? RecLed::kWav : RecLed::kZer;
  // A recording that runs goes on into the new file.
  bool remembered = file.Recording();
  file.SetRecording(false);
  file.CloseRecording();
  const std::string name =
      naming == RecordingName::kAsGiven
          ? path
          : ForceExtension(path, kind == RecordingKind::kWav ? ".wav" : ".zer");
  file.SetFileName(name);
  if (!file.OpenForRecording()) {
    const int err = errno;  // the open's own
    view_.ShowWarning("Unable to open " + name + " for writing: " + std::strerror(err));
    file.SetFileName("");
    view_.SetRecLed(led, false);
    remembered = false;
  }
  file.SetRecording(remembered);
}

void StationController::SetRecording(RecordingKind kind, bool on) {
  RecordingFile& file = FileOf(kind);
  if (file.FileName().empty()) return;
  file.SetRecording(on);
  view_.SetRecLed(kind == RecordingKind::kWav ? RecLed::kWav : RecLed::kZer, on);
}

// ---- frequencies ----

void StationController::SetRxCenterHz(float hz) {
  st_.RxCenterHz = hz;
  st_.SetDisplayRange();
  ApplyDisplayRange();
  // Asked for after the range has changed, so that a header written in
  // between cannot carry the old range into the new segment.
  if (zer_.Recording()) zer_.StartSegment();
  if (st_.OpState == kReceive) view_.SetRangeText(st_.RangeText());
}

void StationController::TuneToColumn(int x) {
  if (st_.OpState != kReceive || rx_source_ == RxSource::kZerFile) return;
  SetRxCenterHz(ClickedCenterHz(st_.DisplayLowHz, st_.BinWidthHz, x));
}

// ---- capture trigger ----

void StationController::SetTriggerText(const std::string& text) {
  std::string upper;
  for (unsigned char c : text.substr(0, 128)) upper.push_back(static_cast<char>(std::toupper(c)));
  rx_->screen.SetTriggerText(upper);
}

// ---- audio out ----

void StationController::SetTxToneHz(float hz) {
  synth_->SetToneHz(hz);
}

void StationController::SetCalibration(float phaseDeg, float ampl) {
  synth_->SetCalibration(phaseDeg, ampl);
}

bool StationController::StartAudioOut(const std::string& device, AudioBackend backend) {
  StopAudioOut();
  auto out = MakeSoundOutput(
      backend, st_.OutDoneEvent, *requeue_,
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
  SoundError error;
  if (!out->StartSoundOutput(&error) || !out->ResumeSoundOutput(&error)) {
    out->StopSoundOutput();
    if (!error.text.empty()) ShowSoundError(error);
    return false;
  }
  audio_out_ = std::move(out);
  return true;
}

void StationController::StopAudioOut() {
  audio_out_run_.fetch_add(1);
  if (audio_out_) audio_out_->StopSoundOutput();
  audio_out_.reset();
}

// ---- what views and tools read ----

StationSnapshot StationController::Snapshot() const {
  StationSnapshot s;
  s.opState = st_.OpState;
  s.txPort = st_.TxPort;
  s.speedSel = st_.SpeedSel;
  s.turboDiv = st_.TurboDiv;
  s.decoder = rx_->SelectedDecoder();
  s.rxLsb = rx_->Lsb();
  s.txLsb = st_.TxLsb;
  const TxToneSettings& tones = tx_out_->ToneSettings();
  s.serialFormat = tones.serialFormat;
  s.serialBaud = tones.serialBaud;
  s.distortion = st_.Distortion;
  s.showPeaks = rx_->ShowPeaks();
  s.carrierNotch = rx_->Notch();
  s.squelch = rx_->Squelch();
  s.bandMonitor = rx_->BandMonitorSet();
  s.speed = Derive(st_.SpeedSel, st_.TurboDiv == 2);
  s.rxCenterHz = st_.RxCenterHz;
  s.txCenterHz = tones.centerHz;
  s.txShiftMult = tones.shiftMult;
  s.calPhase = synth_->CalPhase();
  s.calAmpl = synth_->CalAmpl();
  s.displayLowHz = st_.DisplayLowHz;
  s.displayLowBin = st_.DisplayLowBin;
  s.peakFreqHz = rx_->PeakHz();
  s.signalLocked = rx_->SignalLocked();
  s.signalCentreHz =
      static_cast<float>(st_.DisplayLowHz + (kWaterfallWidth / 2 + 3.0 * rx_->SignalCentreSteps()) *
                                                static_cast<double>(st_.BinWidthHz));
  if (const std::optional<float> drift = rx_->SignalDriftSteps())
    s.signalDrift = DriftText(s.speed, *drift);
  s.rangeText = st_.RangeText();
  s.wavPlayback = st_.WavPlayback;
  s.zerPlayback = zer_.Playing();
  s.inputEof = st_.OpState == kReceive && InputEnded();
  s.wavRecording = wav_writer_.Recording();
  s.zerRecording = zer_.Recording();
  s.wavFileName = wav_writer_.FileName();
  s.zerFileName = zer_.FileName();
  s.zerWriteErrors = zer_.WriteErrors();
  s.zerRecordsRead = zer_.RecordsRead();
  s.triggerText = rx_->screen.TriggerText();
  s.triggerMatchPos = rx_->screen.TriggerMatchPos();
  s.capturing = rx_->screen.Capturing();
  s.captureLogOpen = rx_->screen.LogOpen();
  s.txIntervalMs = rx_tx_timer_->Interval();
  s.txClockRunning = rx_tx_timer_->Enabled();
  s.txLastTone = tx_sched_.LastTone();
  s.txCurrentChar = tx_sched_.CurrentChar();
  s.txSecondHalf = tx_sched_.SecondHalf() == 1;
  s.txLoop = tx_sched_.Loop();
  s.txWriteErrors = tx_out_->WriteErrors();
  s.txLastWriteError = tx_out_->LastWriteError();
  const RigStatus rig = rig_->Status();
  s.rig = rig_->Settings();
  s.rigName = rig.name;
  s.rigAnswering = rig.answering;
  s.rigKeyed = rig.keyed;
  s.dialKnown = rig.dialKnown;
  s.dialHz = rig.dialHz;
  s.dialMode = rig.mode;
  s.dialSideband = rig.sideband;
  s.rigError = rig.pttError.empty() ? rig.error : rig.pttError;
  if (s.rig.model == 0 && fixed_dial_) {
    s.dialFixed = true;
    s.dialKnown = true;
    s.dialHz = fixed_dial_->hz;
    s.dialSideband = fixed_dial_->sideband;
    s.dialMode = SidebandModeName(fixed_dial_->sideband);
  }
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
