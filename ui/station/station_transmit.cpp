// The station's transmit commands: the transmit start, the symbol tick, the
// release of the output, the entry area and the transmit selections.
#include <cmath>

#include "ui/station/station_controller.h"

namespace zerun {

void StationController::InitTransmit() {
  tx_out_ = std::make_unique<TxOutputs>(st_);
  // The device is read when the output starts, so a SetTxAudioDevice made after this point still
  // counts at the next transmission.
  tx_out_->SetAudioControl([this] { return StartAudioOut(tx_audio_device_); },
                           [this] { StopAudioOut(); });
  rx_tx_timer_ = std::make_unique<TThreadedTimer>(window_);
  // Only a starting value: TxButtClick sets the interval from the symbol time before it enables
  // the clock.
  rx_tx_timer_->SetInterval(1486);
  rx_tx_timer_->SetThreadPriority(ThreadPriority::kHighest);
  rx_tx_timer_->SetOnTimer([this](TThreadedTimer&) { RxTxTimerTimer(); });
}

void StationController::QuitTransmit() {
  if (rx_tx_timer_->Enabled()) rx_tx_timer_->Kill();
  rx_tx_timer_->SetEnabled(false);
  TxReleasePort(st_.TxPort);
}

// Every way out of transmission: the clock stops and the output is released.
void StationController::LeaveTransmit() {
  // The clock stops first, so no later tick sends a tone to a released output. OpState must still
  // be kTransmit here, since TxReleasePort does nothing in any other state, and the caller has to
  // change it afterwards.
  rx_tx_timer_->SetEnabled(false);
  TxReleasePort(st_.TxPort);
}

void StationController::TxButtClick() {
  if (st_.OpState == kTransmit) return;
  rx_tx_timer_->SetEnabled(false);
  if (st_.OpState == kReceive) {
    StopReceive();
    if (st_.WavRecording) {
      wav_writer_.WavClose();
      st_.WavRecording = false;
      view_.SetRecLed(RecLed::kWav, false);
    }
    if (st_.ZerRecording) {
      zer_.ZerClose();
      st_.ZerRecording = false;
      view_.SetRecLed(RecLed::kZer, false);
    }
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
  // A failed claim ends in standby even if the station was receiving: reception has been stopped
  // and its recordings closed by then, and neither is resumed.
  if (!claimed) {
    // The audio output has shown its own messages; a port names its device.
    if (st_.TxPort != kAudioOut && !tx_out_->FailureDetail().empty())
      message += " (" + tx_out_->FailureDetail() + ")";
    view_.ShowWarning(message);
    view_.SetOpButton(kStandby);
    st_.OpState = kStandby;
    return;
  }

  st_.OpState = kTransmit;
  view_.SetOpButton(kTransmit);
  view_.SetTxIndicator(true);
  // Rounds to the nearest millisecond. With SymbolTime 1.25 and TurboDiv 4, 312.5 + 0.5 gives 313.
  rx_tx_timer_->SetInterval(
      static_cast<uint32_t>(std::trunc(1000.0 * st_.SymbolTime / st_.TurboDiv + 0.5)));
  rx_tx_timer_->SetEnabled(true);
  // Set before the direct call below, which sends the first symbol at once instead of one interval
  // later.
  st_.TxStartPending = true;
  RxTxTimerTimer();
}

void StationController::RxTxTimerTimer() {
  bool changed = false;
  // A negative tone means nothing to send at this tick. The scheduler reports through changed when
  // the entry area has to be shown again.
  const int tone = tx_sched_.Tick(st_, in_area_, &changed);
  if (tone >= 0) tx_out_->TxSendTone(st_.TxPort, tone);
  if (changed) view_.SetInAreaText(in_area_);
}

void StationController::TxReleasePort(int port) {
  if (st_.OpState != kTransmit) return;
  tx_out_->Release(port);
}

int StationController::InAreaKeyPress(int code) {
  const TxKey key = FilterInAreaKey(code, in_area_.size());
  switch (key.action) {
    case TxKeyAction::kInsert:
      return key.code;
    case TxKeyAction::kClearScreen:
      rx_->screen.ClearScreen();
      break;
    case TxKeyAction::kClearArea:
      SetInAreaText("");
      break;
    case TxKeyAction::kToggleDistortion:
      GrendoModeClick();
      break;
    case TxKeyAction::kDiscard:
      break;
  }
  return -1;
}

void StationController::SetInAreaText(const std::string& text) {
  const std::string clean = SanitizeTxText(text);
  const bool altered = clean != text;
  in_area_ = clean;
  // The area shows what will be sent.
  if (altered || text.empty()) view_.SetInAreaText(in_area_);
}

bool StationController::BeaconFileOpenAccept(const std::string& path) {
  // Cleared before loading, so a file that fails leaves nothing to send.
  SetInAreaText("");
  std::string text, error;
  if (!LoadBeaconText(path, &text, &error)) {
    view_.ShowWarning(error);
    return false;
  }
  in_area_ = text;
  view_.SetInAreaText(in_area_);
  return true;
}

void StationController::BeaconFileOpenCancel() {
  view_.SetBeaconChecked(false);
  SetInAreaText("");
}

void StationController::TxPortClick(int port) {
  // The port stays fixed during transmission because the release is given st_.TxPort, which must
  // still name the output that was claimed.
  if (st_.OpState == kTransmit) return;
  if (port < kLpt1 || port > kAudioOut) return;
  st_.TxPort = port;
  const bool serial = port >= kCom1 && port <= kCom3;
  view_.SetTxPortEntries(port, port == kAudioOut, serial);
}

}  // namespace zerun
