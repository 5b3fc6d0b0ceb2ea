// The station's transmit commands: the transmit start, the symbol tick, the
// release of the output, the entry area and the transmit selections.
#include <cmath>

#include "tx/audio_out.h"
#include "station/station_controller.h"

namespace zerun {

void StationController::InitTransmit() {
  tx_out_ = std::make_unique<TxOutputs>();
  if (options_.makePortIo) tx_out_->SetPortIo(options_.makePortIo());
  if (options_.makeSerialLine) tx_out_->SetSerialLine(options_.makeSerialLine());
  tx_out_->SetAudioControl([this] { return StartAudioOut(tx_audio_device_); },
                           [this] { StopAudioOut(); }, [this](float hz) { synth_->SetToneHz(hz); });
  rx_tx_timer_ = std::make_unique<TThreadedTimer>(window_);
  rx_tx_timer_->SetInterval(1486);
  rx_tx_timer_->SetThreadPriority(ThreadPriority::kHighest);
  rx_tx_timer_->SetOnTimer([this](TThreadedTimer&) { SymbolTick(); });
}

void StationController::QuitTransmit() {
  if (rx_tx_timer_->Enabled()) rx_tx_timer_->Kill();
  rx_tx_timer_->SetEnabled(false);
  ReleaseTxPort();
}

// Every way out of transmission: the clock stops and the output is released.
void StationController::LeaveTransmit() {
  rx_tx_timer_->SetEnabled(false);
  ReleaseTxPort();
}

void StationController::StartTransmit() {
  if (st_.OpState == kTransmit) return;
  rx_tx_timer_->SetEnabled(false);
  if (st_.OpState == kReceive) {
    StopReceive();
    if (wav_writer_.Recording()) {
      wav_writer_.WavClose();
      wav_writer_.SetRecording(false);
      view_.SetRecLed(RecLed::kWav, false);
    }
    if (zer_.Recording()) {
      zer_.ZerClose();
      zer_.SetRecording(false);
      view_.SetRecLed(RecLed::kZer, false);
    }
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
      claimed = tx_out_->OpenLptPort(st_.TxPort);
      message = "Unable to allocate that parallel port";
      break;
    case kAudioOut:
      claimed = tx_out_->StartAudioOut();
      message = "Unable to initialize audio output";
      break;
    default:
      claimed = tx_out_->OpenComPort(st_.TxPort);
      message = "Unable to allocate that serial port";
      break;
  }
  if (!claimed) {
    // The audio output has shown its own messages; a port names its device.
    if (st_.TxPort != kAudioOut && !tx_out_->FailureDetail().empty())
      message += " (" + tx_out_->FailureDetail() + ")";
    view_.ShowWarning(message);
    UnkeyRig();
    view_.SetOpButton(kStandby);
    SetOpState(kStandby);
    return;
  }

  SetOpState(kTransmit);
  view_.SetOpButton(kTransmit);
  view_.SetTxIndicator(true);
  rx_tx_timer_->SetInterval(
      static_cast<uint32_t>(std::trunc(1000.0 * st_.SymbolTime / st_.TurboDiv + 0.5)));
  rx_tx_timer_->SetEnabled(true);
  tx_sched_.Start();
  SymbolTick();
}

void StationController::SymbolTick() {
  bool changed = false;
  const bool secondHalf = tx_sched_.SecondHalf() == 1;
  const int tone = tx_sched_.Tick(st_.OpState == kReceive, st_.TxLsb, in_area_, &changed);
  if (tone >= 0) tx_out_->TxSendTone(st_.TxPort, tone);
  if (changed) view_.SetInAreaText(in_area_);
  if (tx_observer_) {
    TxTick tick;
    tick.tone = tone;
    tick.currentChar = tx_sched_.CurrentChar();
    tick.charCompleted = secondHalf && tx_sched_.SecondHalf() == 0;
    tick.loop = tx_sched_.Loop();
    tx_observer_(tick);
  }
}

void StationController::ReleaseTxPort() {
  if (st_.OpState != kTransmit) return;
  tx_out_->Release(st_.TxPort);
  UnkeyRig();  // after the last symbol has left
}

void StationController::SetTxDevicePath(int port, const std::string& path) {
  tx_out_->SetDevicePath(port, path);
}

std::string StationController::TxDevicePath(int port) const {
  return tx_out_->DevicePath(port);
}

void StationController::ChangeTones(const std::function<void(TxToneSettings&)>& change) {
  TxToneSettings tones = tx_out_->ToneSettings();
  change(tones);
  tx_out_->SetToneSettings(tones);
}

void StationController::SetTxCenterHz(float hz) {
  ChangeTones([&](TxToneSettings& t) { t.centerHz = hz; });
}

void StationController::SetTxShiftMult(float factor) {
  ChangeTones([&](TxToneSettings& t) { t.shiftMult = factor; });
}

void StationController::SetSerialFormat(SerialFormat format) {
  ChangeTones([&](TxToneSettings& t) { t.serialFormat = format; });
}

void StationController::SetSerialBaud(SerialBaud baud) {
  ChangeTones([&](TxToneSettings& t) { t.serialBaud = baud; });
}

int StationController::FilterEntryKey(int code) {
  const TxKey key = FilterInAreaKey(code, in_area_.size());
  switch (key.action) {
    case TxKeyAction::kInsert:
      return key.code;
    case TxKeyAction::kClearScreen:
      rx_->screen.ClearScreen();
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

void StationController::SetEntryText(const std::string& text) {
  const std::string clean = SanitizeTxText(text);
  const bool altered = clean != text;
  in_area_ = clean;
  // The area shows what will be sent.
  if (altered || text.empty()) view_.SetInAreaText(in_area_);
}

bool StationController::LoadBeacon(const std::string& path) {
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
  if (st_.OpState == kTransmit) return;
  if (port < kLpt1 || port > kAudioOut) return;
  st_.TxPort = port;
  const bool serial = port >= kCom1 && port <= kCom3;
  view_.SetTxPortEntries(port, port == kAudioOut, serial);
}

}  // namespace zerun
