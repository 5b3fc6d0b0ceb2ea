// The window's handlers: each one line onto a verb of the station. The
// window keeps the toggles: it reads the station's state and asks for the
// new value.
#include "station/station_controller.h"
#include "ui/main_form.h"

namespace zerun {

void TMainForm::RxButtClick() {
  station_->StartReceive();
}
void TMainForm::PauseButtClick() {
  station_->Standby();
}
void TMainForm::TxButtClick() {
  station_->StartTransmit();
  SetOpButton(station_->Snapshot().opState);  // a refused start leaves standby shown
}
void TMainForm::SpSlowClick() {
  station_->SetSpeed(kSlow);
}
void TMainForm::SpNormalClick() {
  station_->SetSpeed(kNormal);
}
void TMainForm::SpFastClick() {
  station_->SetSpeed(kFast);
}
void TMainForm::TModeClick(bool checked) {
  station_->SetTurbo(checked);
}
void TMainForm::RxUSBClick() {
  station_->SetRxLsb(false);
}
void TMainForm::RxLSBClick() {
  station_->SetRxLsb(true);
}
void TMainForm::TxUSBClick() {
  station_->SetTxLsb(false);
}
void TMainForm::TxLSBClick() {
  station_->SetTxLsb(true);
}
void TMainForm::NativeDecoderClick() {
  station_->SelectDecoder(Decoder::kNative);
}
void TMainForm::BelkoDecoderClick() {
  station_->SelectDecoder(Decoder::kAlternate);
}
void TMainForm::SequenceDecoderClick() {
  station_->SelectDecoder(Decoder::kSequence);
}
void TMainForm::ShowPkClick(bool checked) {
  station_->SetShowPeaks(checked);
}
void TMainForm::GrendoModeClick() {
  station_->SetDistortion(!station_->Snapshot().distortion);
}
void TMainForm::CarrierNotchClick(bool checked) {
  station_->SetCarrierNotch(checked);
}
void TMainForm::SquelchClick(bool checked) {
  station_->SetSquelch(checked);
}
void TMainForm::TxPortClick(int port) {
  station_->SelectTxPort(port);
}
void TMainForm::Speed9k6Click() {
  station_->SetSerialBaud(SerialBaud::k9600);
}
void TMainForm::Speed19k2Click() {
  station_->SetSerialBaud(SerialBaud::k19200);
}
void TMainForm::NativeFormatClick() {
  station_->SetSerialFormat(SerialFormat::kNative);
}
void TMainForm::CorvanFormatClick() {
  station_->SetSerialFormat(SerialFormat::kCorvan);
}
void TMainForm::WFallMouseDown(int x) {
  station_->TuneToColumn(x);
}

// A recording switch: with no file set up yet, the file is asked for first;
// then the switch turns over.
void TMainForm::RecSwitchClick(RecordingKind kind) {
  const bool wav = kind == RecordingKind::kWav;
  const StationSnapshot before = station_->Snapshot();
  if ((wav ? before.wavFileName : before.zerFileName).empty()) {
    if (auto name = AskFileName(wav ? FileDialog::kSaveWav : FileDialog::kSaveZer))
      station_->SetupRecording(kind, *name);
  }
  const StationSnapshot now = station_->Snapshot();
  station_->SetRecording(kind, !(wav ? now.wavRecording : now.zerRecording));
}
void TMainForm::WavRecLedClick() {
  RecSwitchClick(RecordingKind::kWav);
}
void TMainForm::ZerRecLedClick() {
  RecSwitchClick(RecordingKind::kZer);
}

}  // namespace zerun
