// The station's transmit commands: the transmit start, the symbol tick, the
// release of the output, the entry area and the transmit selections.
#include <cmath>

#include "io/sound_backend.h"
#include "station/station_parts.h"
#include "station/station_receiver.h"

namespace zerun {

// Keys the rig, claims the selected output, sends a tone for each clock tick and keeps the text
// waiting to be sent. StartTransmit stops reception, keys, claims the port and then starts the
// timer, whose ticks ask the scheduler for a tone and pass it to the output. ReleaseTxPort undoes
// the claim and the keying only while OpState is still kTransmit, so the state may change only
// after it. Transmission reaches the audio output through the callbacks set here, which must be in
// place, like the timer, before the other transmit calls use them.
void StationController::InitTransmit() {
  tx_->out = std::make_unique<TxOutputs>();
  if (options_.makePortIo) tx_->out->SetPortIo(options_.makePortIo());
  if (options_.makeSerialLine) tx_->out->SetSerialLine(options_.makeSerialLine());
  // tx_audio_device_ is read when the output is claimed, not here, so a device chosen later is
  // used from the next start.
  tx_->out->SetAudioControl([this] { return StartAudioOut(tx_audio_device_); },
                            [this] { StopAudioOut(); },
                            [this](float hz) { tx_->synth.SetToneHz(hz); });
  tx_->timer = std::make_unique<TThreadedTimer>(window_);
  // Only a starting value: StartTransmit sets the interval from SymbolTime and TurboDiv before it
  // enables the timer.
  tx_->timer->SetInterval(1486);
  tx_->timer->SetThreadPriority(ThreadPriority::kHighest);
  tx_->timer->SetOnTimer([this](TThreadedTimer&) { SymbolTick(); });
}

void StationController::QuitTransmit() {
  if (tx_->timer->Enabled()) tx_->timer->Kill();
  tx_->timer->SetEnabled(false);
  ReleaseTxPort();
}

// Every way out of transmission: the clock stops and the output is released.
void StationController::LeaveTransmit() {
  // The clock goes first, since a later tick would send its tone to an output already released.
  tx_->timer->SetEnabled(false);
  ReleaseTxPort();
}

// A failure on the way ends in kStandby, even if the station was receiving before: reception is
// not taken up again here.
void StationController::StartTransmit() {
  if (st_.OpState == kTransmit) return;
  tx_->timer->SetEnabled(false);
  if (st_.OpState == kReceive) {
    StopReceive();
    receiver_->EndRecordingsForTransmit();
  }

  // The rig is keyed before the output is claimed: no tone leaves before
  // the transmitter is on the air.
  if (!KeyRig()) {
    view_.SetOpButton(kStandby);
    SetOpState(kStandby);
    return;
  }

  bool claimed = false;
  std::string message;
  switch (st_.TxPort) {
    case kLpt1:
    case kLpt2:
      claimed = tx_->out->OpenLptPort(st_.TxPort);
      message = "Unable to allocate that parallel port";
      break;
    case kAudioOut:
      claimed = tx_->out->StartAudioOut();
      message = "Unable to initialize audio output";
      break;
    // Whatever is neither parallel nor audio is opened as a serial port.
    default:
      claimed = tx_->out->OpenComPort(st_.TxPort);
      message = "Unable to allocate that serial port";
      break;
  }
  if (!claimed) {
    // The audio output has shown its own messages; a port names its device.
    if (st_.TxPort != kAudioOut && !tx_->out->FailureDetail().empty())
      message += " (" + tx_->out->FailureDetail() + ")";
    view_.ShowWarning(message);
    // Unkeyed directly, because ReleaseTxPort does nothing until OpState is kTransmit, and the rig
    // is already keyed.
    UnkeyRig();
    view_.SetOpButton(kStandby);
    SetOpState(kStandby);
    return;
  }

  SetOpState(kTransmit);
  view_.SetOpButton(kTransmit);
  view_.SetTxIndicator(true);
  // Adding 0.5 before trunc rounds to the nearest millisecond: a SymbolTime of 0.7432 with
  // TurboDiv 2 gives 371.6, so 372.
  tx_->timer->SetInterval(
      static_cast<uint32_t>(std::trunc(1000.0 * st_.SymbolTime / st_.TurboDiv + 0.5)));
  tx_->timer->SetEnabled(true);
  tx_->sched.Start();
  // The first tone is sent at once, without waiting an interval for the timer.
  SymbolTick();
}

void StationController::SymbolTick() {
  bool changed = false;
  // Taken before Tick, which may move the scheduler on. A character is complete when the half goes
  // from second (1) to not second (0) within this one tick.
  const bool secondHalf = tx_->sched.SecondHalf() == 1;
  const int tone = tx_->sched.Tick(st_.OpState == kReceive, st_.TxLsb, in_area_, &changed);
  // A negative tone means there is nothing to send on this tick.
  if (tone >= 0) tx_->out->TxSendTone(st_.TxPort, tone);
  if (changed) view_.SetInAreaText(in_area_);
  if (tx_observer_) {
    TxTick tick;
    tick.tone = tone;
    tick.currentChar = tx_->sched.CurrentChar();
    tick.charCompleted = secondHalf && tx_->sched.SecondHalf() == 0;
    tick.loop = tx_->sched.Loop();
    tx_observer_(tick);
  }
}

void StationController::ReleaseTxPort() {
  if (st_.OpState != kTransmit) return;
  tx_->out->Release(st_.TxPort);
  UnkeyRig();  // after the last symbol has left
}

void StationController::SetTxDevicePath(int port, const std::string& path) {
  tx_->out->SetDevicePath(port, path);
}

std::string StationController::TxDevicePath(int port) const {
  return tx_->out->DevicePath(port);
}

namespace {
// Changes the transmit outputs' tone settings.
void ChangeTones(TxOutputs& out, const std::function<void(TxToneSettings&)>& change) {
  // The settings are written back whole, so each setter changes its own field and keeps the
  // others.
  TxToneSettings tones = out.ToneSettings();
  change(tones);
  out.SetToneSettings(tones);
}
}  // namespace

void StationController::SetTxCenterHz(float hz) {
  ChangeTones(*tx_->out, [&](TxToneSettings& t) { t.centerHz = hz; });
}

void StationController::SetTxShiftMult(float factor) {
  ChangeTones(*tx_->out, [&](TxToneSettings& t) { t.shiftMult = factor; });
}

void StationController::SetSerialFormat(SerialFormat format) {
  ChangeTones(*tx_->out, [&](TxToneSettings& t) { t.serialFormat = format; });
}

void StationController::SetSerialBaud(SerialBaud baud) {
  ChangeTones(*tx_->out, [&](TxToneSettings& t) { t.serialBaud = baud; });
}

// Returns the code to insert, or -1 when the key was acted on here or dropped.
int StationController::FilterEntryKey(int code) {
  const TxKey key = FilterInAreaKey(code, in_area_.size());
  switch (key.action) {
    case TxKeyAction::kInsert:
      return key.code;
    case TxKeyAction::kClearScreen:
      receiver_->Screen().ClearScreen();
      break;
    case TxKeyAction::kClearArea:
      SetEntryText("");
      break;
    case TxKeyAction::kToggleDistortion:
      SetDistortion(!st_.Distortion);
      break;
    case TxKeyAction::kDiscard:
      break;
  }
  return -1;
}

// Unaltered text is stored without telling the view, unless it is empty; so SetEntryText("") also
// clears the area shown.
void StationController::SetEntryText(const std::string& text) {
  const std::string clean = SanitizeTxText(text);
  const bool altered = clean != text;
  in_area_ = clean;
  // The area shows what will be sent.
  if (altered || text.empty()) view_.SetInAreaText(in_area_);
}

bool StationController::LoadBeacon(const std::string& path) {
  // Cleared before loading, so a beacon that fails to load leaves no earlier text to be sent.
  SetEntryText("");
  std::string text, error;
  if (!LoadBeaconText(path, &text, &error)) {
    view_.ShowWarning(error);
    return false;
  }
  in_area_ = text;
  view_.SetInAreaText(in_area_);
  return true;
}

void StationController::ClearBeacon() {
  view_.SetBeaconChecked(false);
  SetEntryText("");
}

void StationController::SelectTxPort(int port) {
  // ReleaseTxPort releases whatever st_.TxPort names, so a change in mid-transmission would leave
  // the claimed port open.
  if (st_.OpState == kTransmit) return;
  if (port < kLpt1 || port > kAudioOut) return;
  st_.TxPort = port;
  const bool serial = port >= kCom1 && port <= kCom3;
  view_.SetTxPortEntries(port, port == kAudioOut, serial);
}

// ---- audio out ----

void StationController::SetTxToneHz(float hz) {
  tx_->synth.SetToneHz(hz);
}

void StationController::SetCalibration(float phaseDeg, float ampl) {
  tx_->synth.SetCalibration(phaseDeg, ampl);
}

bool StationController::AudioOutRunning() const {
  return tx_->audioOut != nullptr;
}

bool StationController::StartAudioOut(const std::string& device, AudioBackend backend) {
  StopAudioOut();
  auto out = MakeSoundOutput(
      backend, st_.OutDoneEvent, receiver_->Requeue(),
      [this](int16_t* frames, int count) { tx_->synth.Refill(frames, count); }, device);
  // An output that loses its device says so once and stops.
  out->SetLostHandler([this](const std::string& text) {
    // A run number ties the report to this output. If the output is stopped or replaced before the
    // posted call runs, say run 5 has become 6, the call does nothing. Stopping waits for that
    // call because StopAudioOut destroys the output whose handler is running.
    const unsigned run = tx_->audioOutRun.load();
    window_.Post([this, run, text] {
      if (run != tx_->audioOutRun.load() || !tx_->audioOut) return;
      view_.ShowError("Audio output error", text);
      StopAudioOut();
    });
  });
  SoundError error;
  if (!out->StartSoundOutput(&error) || !out->ResumeSoundOutput(&error)) {
    // Start may have succeeded and Resume failed, so the output is stopped before it is dropped.
    out->StopSoundOutput();
    if (!error.text.empty()) {
      if (error.caption.empty()) {
        view_.ShowWarning(error.text);
      } else {
        view_.ShowError(error.caption, error.text);
      }
    }
    return false;
  }
  tx_->audioOut = std::move(out);
  return true;
}

void StationController::StopAudioOut() {
  // Raised even when no output is open, so loss reports posted earlier no longer count.
  tx_->audioOutRun.fetch_add(1);
  if (tx_->audioOut) tx_->audioOut->StopSoundOutput();
  tx_->audioOut.reset();
}

void StationController::FillTransmit(TransmitSnapshot& s) const {
  s.txPort = st_.TxPort;
  s.txLsb = st_.TxLsb;
  const TxToneSettings& tones = tx_->out->ToneSettings();
  s.serialFormat = tones.serialFormat;
  s.serialBaud = tones.serialBaud;
  s.txCenterHz = tones.centerHz;
  s.txShiftMult = tones.shiftMult;
  s.calPhase = tx_->synth.CalPhase();
  s.calAmpl = tx_->synth.CalAmpl();
  s.txIntervalMs = tx_->timer->Interval();
  s.txClockRunning = tx_->timer->Enabled();
  s.txLastTone = tx_->sched.LastTone();
  s.txCurrentChar = tx_->sched.CurrentChar();
  s.txSecondHalf = tx_->sched.SecondHalf() == 1;
  s.txLoop = tx_->sched.Loop();
  s.txWriteErrors = tx_->out->WriteErrors();
  s.txLastWriteError = tx_->out->LastWriteError();
}

}  // namespace zerun
