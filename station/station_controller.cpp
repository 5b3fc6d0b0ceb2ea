/*
 * Carries out the operator's commands by changing the shared station state and then passing the
 * change to the receiver, transmitter, rig and spotting parts. Live sound, WAV files and
 * recordings all enter receive through StartReception, and Standby is the way back out. A change
 * of speed goes through standby, so that the parts take the new parameters while nothing runs.
 * Band news comes back from the receiver through a callback and goes on to the view and, for live
 * sound, to spotting.
 */
#include "station/station_controller.h"

#include <cctype>

#include "core/utc_text.h"
#include "io/sound_backend.h"
#include "io/zer_file.h"
#include "rx/band_survey.h"
#include "rx/spectrum.h"
#include "station/station_parts.h"
#include "station/station_receiver.h"
#include "station/station_spotting.h"

namespace zerun {

// The dot must lie at or after the start of the file name. With ".wav", "a.b/rec" has its dot at 1
// and its name at 4, so it becomes "a.b/rec.wav"; "rec.old.zer" becomes "rec.old.wav", as only the
// last dot counts.
std::string ForceExtension(const std::string& path, const std::string& ext) {
  const size_t slash = path.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && dot >= nameStart) return path.substr(0, dot) + ext;
  return path + ext;
}

StationController::StationController(WindowThread& window, StationView& view,
                                     StationOptions options)
    : window_(window), view_(view), options_(std::move(options)) {
  // Receiver and transmitter share this one oscillator object, and with it one cosine table.
  const auto nco = std::make_shared<Nco>(std::make_shared<CosTable>());
  receiver_ = std::make_unique<StationReceiver>(window_, view_, st_, nco, options_.logPath);
  receiver_->OnBandNews([this](const std::vector<BandNews>& news) { BandNewsHeard(news); });
  // A loss reported after reception has ended is dropped here, so it neither shows an error nor
  // disturbs a transmission that has begun since.
  receiver_->OnInputLost([this](const std::string& text) {
    if (st_.OpState != kReceive) return;
    view_.ShowError("Audio input error", text);
    Standby();
  });
  tx_ = std::make_unique<Transmitter>(nco);
  rig_ = std::make_unique<Rig>();
  spotting_ = std::make_unique<StationSpotting>(window_, view_);
  InitTransmit();
  InitRig();
  // The speed command of the starting speed fills the speed parameters; in
  // standby it starts nothing.
  SetSpeed(st_.SpeedSel);
  view_.SetRangeText("");
  view_.SetWaterfallShown(false);
  if (!receiver_->Ok()) {
    view_.ShowWarning("An error occurred when initialising the decimator");
    failed_ = true;
  }
}

StationController::~StationController() {
  Quit();
}

// The flag makes a second call do nothing, so the destructor can follow an explicit Quit.
// Reception stops before spotting finishes, and the receiver itself quits last.
void StationController::Quit() {
  if (quit_) return;
  quit_ = true;
  QuitTransmit();
  QuitRig();
  StopReceive();
  StopAudioOut();
  spotting_->Finish();
  receiver_->Quit();
}

// Changes the state and the receiver's own receiving flag together; writing st_.OpState alone
// would leave the two apart.
void StationController::SetOpState(int state) {
  st_.OpState = state;
  receiver_->SetReceiving(state == kReceive);
}

// The state's parameters are worked out first because the receiver and the tone spacing below are
// set from them.
void StationController::ApplySpeed() {
  st_.SetSpeedParameters();
  receiver_->ApplySpeed();
  // Read, changed and written back whole, so that the other tone settings survive a change of
  // speed.
  TxToneSettings tones = tx_->out->ToneSettings();
  tones.binWidthHz = st_.BinWidthHz;
  tx_->out->SetToneSettings(tones);
}

void StationController::ApplyDisplayRange() {
  receiver_->ApplyDisplayRange();
}

// ---- operating states ----

void StationController::StopReceive() {
  // The state itself is not changed here: the caller moves it on afterwards, and this test relies
  // on it still being receive.
  if (st_.OpState != kReceive) return;
  view_.SetWaterfallShown(false);
  view_.SetRangeText("");
  view_.SetPeakCaption("");
  view_.SetRecLedsShown(false);
  view_.SetDistortionLabel("");
  receiver_->Stop();
}

// What runs is ended first, then the display is prepared, then the source is started. The state
// becomes receive only once the source has started, so a failed start never announces reception.
bool StationController::StartReception(RxSource source, PlaybackThreads threads) {
  if (st_.OpState == kReceive) StopReceive();
  LeaveTransmit();
  tx_->sched.EndLoop();
  view_.SetWaterfallShown(true);
  view_.RepaintWaterfall(receiver_->Bitmap());
  view_.SetTxIndicator(false);
  // A played recording cannot be recorded again: its LEDs stay hidden.
  if (source != RxSource::kZerFile) view_.SetRecLedsShown(true);

  if (!receiver_->Start(source, threads)) {
    // The station cannot receive: the main window closes, which ends the
    // program.
    view_.SetRecLedsShown(false);
    view_.SetWaterfallShown(false);
    view_.CloseMainWindow();
    return false;
  }
  // Kept for spotting, which gets it along with each batch of live news; playing a file leaves it
  // alone.
  if (source == RxSource::kLive) live_start_utc_ = UtcNow();
  SetOpState(kReceive);
  view_.SetOpButton(kReceive);
  view_.SetRangeText(st_.RangeText());
  if (receiver_->Chain().ShowPeaks()) view_.SetPeakCaption("Current peak");
  if (source != RxSource::kZerFile) view_.SetDistortionLabel(st_.Distortion ? "Grendoizer" : "");
  return true;
}

void StationController::StartReceive() {
  if (st_.OpState == kReceive) return;
  StartReception(RxSource::kLive, PlaybackThreads::kWorkers);
}

void StationController::Standby() {
  if (st_.OpState == kStandby) return;
  LeaveTransmit();
  // Must come before SetOpState below: StopReceive returns at once when the state is no longer
  // receive, and the receiver would then not be stopped.
  StopReceive();
  tx_->sched.EndLoop();
  view_.SetTxIndicator(false);
  SetOpState(kStandby);
  view_.SetOpButton(kStandby);
}

// ---- live sound ----

void StationController::OpenSoundInput(const std::string& device, AudioBackend backend) {
  receiver_->OpenSoundInput(device, backend);
}

void StationController::SetSoundInput(SoundInput* input) {
  receiver_->SetSoundInput(input);
}

uint64_t StationController::SoundInputOverruns() const {
  return receiver_->SoundInputOverruns();
}

// ---- playback ----

bool StationController::IsRecordingFile(const std::string& path) {
  return LooksLikeRecordingFile(path);
}

bool StationController::BeginPlayback(const std::string& path, PlaybackThreads threads) {
  if (!IsRecordingFile(path)) return BeginWavPlayback(path, threads);
  // A recording plays at the speed it was recorded at.
  const auto info = ReadZerHeaderInfo(path);
  // The speed has to be set before the file is started, since changing it takes the station
  // through standby. A missing header or a negative speed leaves the current one in place, and
  // opening the file then decides whether it plays.
  if (info && info->speedSel >= 0 && info->speedSel != st_.SpeedSel) SetSpeed(info->speedSel);
  if (BeginZerPlayback(path, threads)) return true;
  view_.ShowWarning(path + " cannot be played: its recording header is damaged.");
  return false;
}

bool StationController::PlayFile(const std::string& path, PlaybackThreads threads) {
  if (!BeginPlayback(path, threads)) return false;
  StartPlayback();
  return true;
}

bool StationController::BeginWavPlayback(const std::string& path, PlaybackThreads threads) {
  if (!receiver_->OpenWav(path)) return false;
  return StartReception(RxSource::kWavFile, threads);
}

bool StationController::BeginZerPlayback(const std::string& path, PlaybackThreads threads) {
  // A file that does not open returns before StartReception, so the operating state stays as it
  // was.
  if (!receiver_->OpenZer(path)) return false;
  return StartReception(RxSource::kZerFile, threads);
}

void StationController::StartPlayback() {
  if (st_.OpState != kReceive) return;
  receiver_->StartPlayback();
}

void StationController::RunPlayback(const std::function<bool()>& stop) {
  if (st_.OpState != kReceive) return;
  receiver_->RunHere(stop);
  // Brings the station to standby if the file ran to its end; the Standby call below then finds
  // nothing to do.
  EndFinishedPlayback();
  Standby();  // stopped before the end
}

void StationController::EndFinishedPlayback() {
  if (st_.OpState == kReceive && receiver_->InputEnded()) {
    view_.SetOpButton(kStandby);
    Standby();
  }
}

std::vector<BandSignal> StationController::SurveyBand(const std::string& path,
                                                      const BandOptions& options,
                                                      std::string* error,
                                                      const std::function<void(double)>& progress) {
  return SurveyBandFile(path, options, error, progress);
}

// ---- speeds ----

void StationController::EndZerRecordingBeforeSpeedChange(int speedSel, int turboDiv) {
  // Compares with the values still in force, so it has to run before ChangeSpeed overwrites them.
  // Choosing the present speed again keeps the recording.
  if (speedSel == st_.SpeedSel && turboDiv == st_.TurboDiv) return;
  receiver_->EndZerRecordingForSpeedChange();
}

void StationController::SetSpeed(int speedSel) {
  ChangeSpeed(speedSel, st_.TurboDiv);
}

void StationController::SetTurbo(bool on) {
  // Turbo Mode is held as a divisor, 2 for on and 1 for off.
  ChangeSpeed(st_.SpeedSel, on ? 2 : 1);
}

void StationController::ChangeSpeed(int speedSel, int turboDiv, const ChannelValues* tune) {
  // Remembered before Standby overwrites the state, since the end of this method uses it to decide
  // what to start again.
  st_.PrevOpState = st_.OpState;
  Standby();
  EndZerRecordingBeforeSpeedChange(speedSel, turboDiv);
  st_.SpeedSel = speedSel;
  st_.TurboDiv = turboDiv;
  ApplySpeed();
  view_.SetSpeedTag(st_.LSpeed);
  // Set while in standby and after the speed, so the restart below already has the signal's centre
  // and sideband and one restart is enough.
  if (tune) {
    SetRxLsb(tune->lsb);
    SetRxCenterHz(static_cast<float>(tune->centreHz));
  }
  if (st_.PrevOpState == kReceive) StartReceive();
  if (st_.PrevOpState == kTransmit) StartTransmit();
}

void StationController::TuneTo(const ChannelValues& signal) {
  // The signal's flag is turned into a divisor for the comparison: a Turbo signal gives 2, so a
  // station at divisor 1 restarts even when the speed is the same.
  if (signal.speedSel != st_.SpeedSel || (signal.turbo ? 2 : 1) != st_.TurboDiv) {
    ChangeSpeed(signal.speedSel, signal.turbo ? 2 : 1, &signal);
    return;
  }
  SetRxLsb(signal.lsb);
  SetRxCenterHz(static_cast<float>(signal.centreHz));
}

// ---- receive choices ----

void StationController::SetRxLsb(bool lsb) {
  receiver_->Chain().SetLsb(lsb);
}

void StationController::SelectDecoder(Decoder decoder) {
  receiver_->Chain().SelectDecoder(decoder);
}

void StationController::SetShowPeaks(bool on) {
  receiver_->Chain().SetShowPeaks(on);
  // The caption appears only during reception, and StartReception puts it up when peaks are
  // switched on beforehand. Switching off clears caption and value in any state.
  if (on) {
    if (st_.OpState == kReceive) view_.SetPeakCaption("Current peak");
  } else {
    view_.SetPeakCaption("");
    view_.SetPeakText("");
  }
}

void StationController::SetCarrierNotch(bool on) {
  receiver_->Chain().SetNotch(on);
}

void StationController::SetSquelch(bool on) {
  receiver_->Chain().SetSquelch(on);
}

void StationController::SetBandMonitor(std::optional<BandOptions> options) {
  receiver_->Chain().SetBandMonitor(std::move(options));
}

bool StationController::BandMonitorOn() const {
  return receiver_->Chain().BandMonitorSet();
}

void StationController::SetDistortion(bool on) {
  // Also kept in the state, so that a choice made in standby is shown when StartReception next
  // sets the label.
  st_.Distortion = on;
  receiver_->Chain().SetDistortion(on);
  if (st_.OpState == kReceive) view_.SetDistortionLabel(on ? "Grendoizer" : "");
}

void StationController::BandNewsHeard(const std::vector<BandNews>& news) {
  view_.ShowBandNews(news);
  // Only live reception is reported: a played file was heard some other time.
  if (receiver_->Source() == RxSource::kLive) {
    // Filled anew for each batch, so spotting works with the dial as it stands when the news
    // arrives.
    RigSnapshot rig;
    FillRig(rig);
    spotting_->Take(news, rig, live_start_utc_);
  }
}

// ---- recording ----

void StationController::SetupRecording(RecordingKind kind, const std::string& path,
                                       RecordingName naming) {
  receiver_->SetupRecording(kind == RecordingKind::kWav, path,
                            naming == RecordingName::kWithExtension);
}

void StationController::SetRecording(RecordingKind kind, bool on) {
  receiver_->SetRecording(kind == RecordingKind::kWav, on);
}

// ---- frequencies ----

void StationController::SetRxCenterHz(float hz) {
  // The centre is stored first, then the display range is set again and handed to the receiver,
  // and only then does the new segment begin.
  st_.RxCenterHz = hz;
  st_.SetDisplayRange();
  ApplyDisplayRange();
  receiver_->NewSegment();
  if (st_.OpState == kReceive) view_.SetRangeText(st_.RangeText());
}

void StationController::TuneToColumn(int x) {
  // Columns mean frequencies only while receiving, and a recording, which holds baseband already
  // decimated, is not retuned by a click.
  if (st_.OpState != kReceive || receiver_->Source() == RxSource::kZerFile) return;
  SetRxCenterHz(ClickedCenterHz(st_.DisplayLowHz, st_.BinWidthHz, x));
}

// ---- capture trigger ----

void StationController::SetTriggerText(const std::string& text) {
  std::string upper;
  // Cut before conversion, so at most 128 bytes are handled. The unsigned type matters: toupper is
  // undefined for negative values, which bytes above 127 would be as signed chars.
  for (unsigned char c : text.substr(0, 128)) upper.push_back(static_cast<char>(std::toupper(c)));
  receiver_->Screen().SetTriggerText(upper);
}

// ---- spotting ----

std::string StationController::SetSpotting(const SpotSettings& settings) {
  return spotting_->Set(settings);
}

// ---- what views and tools read ----

StationSnapshot StationController::Snapshot() const {
  StationSnapshot s;
  // The operating state is set here, and each part then adds its own share to the same snapshot,
  // which is returned by value.
  s.opState = st_.OpState;
  receiver_->Fill(s);
  FillTransmit(s);
  FillRig(s);
  spotting_->Fill(s);
  return s;
}

}  // namespace zerun
