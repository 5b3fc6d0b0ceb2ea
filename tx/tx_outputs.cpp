/*
 * Claims one output at a time and sends tone indexes to it as a parallel byte, a serial command or
 * an audio frequency. The opens set claimed_ only once the device is ready, TxSendTone checks it
 * against the kind of port asked for, and Release picks the shutdown from it. The opens do not
 * give up an earlier claim, so Release comes before the next one.
 */
#include "tx/tx_outputs.h"

#include <cstdio>

#include "tx/ppdev_port.h"
#include "tx/qt_serial_line.h"
#include "tx/tone_freq.h"

namespace zerun {

std::string SerialToneCommand(SerialFormat format, int t) {
  // Tone 0 is a zero byte, kept because the string is built by length.
  if (format == SerialFormat::kNative) return std::string(1, static_cast<char>(t));
  char buf[8];
  // Three steps per tone as two hex digits: tone 8 gives 24, "A18"; tone 16 gives 48, "A30".
  std::snprintf(buf, sizeof buf, "A%2.2X", (t * 3) & 0xff);
  return std::string(buf, 3);
}

TxOutputs::TxOutputs()
    : port_io_(std::make_unique<PpdevPortIo>()),
      serial_(std::make_unique<QtSerialLine>()),
      paths_{"/dev/parport0", "/dev/parport1", "/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2"} {}

TxOutputs::~TxOutputs() = default;

void TxOutputs::SetDevicePath(int port, const std::string& path) {
  if (port >= 0 && port < static_cast<int>(paths_.size())) paths_[port] = path;
}

std::string TxOutputs::DevicePath(int port) const {
  if (port >= 0 && port < static_cast<int>(paths_.size())) return paths_[port];
  return "";
}

bool TxOutputs::OpenLptPort(int port) {
  failure_.clear();
  lpt_base_ = port == 0 ? 888 : 632;
  const std::string path = DevicePath(port == 0 ? 0 : 1);
  if (!port_io_->OpenDriver(path, lpt_base_, &failure_)) return false;
  // 9 sets bits 0 and 3, Strobe and Select-In: the resting state while claimed. A tone drops to 8
  // and returns to 9; Release leaves 1, Strobe alone.
  if (!port_io_->WriteByte(lpt_base_ + 2, 9)) {
    failure_ = path + ": " + port_io_->LastError();
    port_io_->CloseDriver();
    return false;
  }
  claimed_ = port;
  return true;
}

bool TxOutputs::OpenComPort(int port) {
  failure_.clear();
  // Any port other than 2 or 3 is taken as 4.
  const int com = port == 2 || port == 3 ? port : 4;
  const std::string path = DevicePath(com);
  if (!serial_->Open(path, BaudRate(tones_.serialBaud), &failure_)) return false;
  std::string why;
  const RtsResult rts = serial_->SetRts(true, &why);
  if (rts == RtsResult::kFailed) {
    failure_ = why;
    serial_->Close();
    return false;
  }
  // A line without modem control (a pseudo-terminal) has no key to raise;
  // the tone commands still go out.
  claimed_ = com;
  // A failed "T" is counted but does not undo the claim.
  if (tones_.serialFormat == SerialFormat::kCorvan && !serial_->Write("T", &why)) WriteFailed(why);
  return true;
}

bool TxOutputs::StartAudioOut() {
  failure_.clear();
  if (!audio_start_ || !audio_start_()) {
    failure_ = "the sound output did not start";
    return false;
  }
  claimed_ = kAudioOut;
  return true;
}

void TxOutputs::WriteFailed(const std::string& why) {
  ++write_errors_;
  last_write_error_ = why;
}

void TxOutputs::TxSendTone(int port, int t) {
  if (claimed_ < 0 || t < 0 || t > 16) return;
  if (port == kLpt1 || port == kLpt2) {
    if (claimed_ != kLpt1 && claimed_ != kLpt2) return;
    // The data goes out before Strobe moves; if that write fails, && leaves Strobe alone and
    // nothing is latched.
    const bool ok = port_io_->WriteByte(lpt_base_, static_cast<uint8_t>(t)) &&
                    port_io_->WriteByte(lpt_base_ + 2, 8);
    port_io_->SleepMs(100);
    // Strobe goes back up even when the data write failed.
    const bool up = port_io_->WriteByte(lpt_base_ + 2, 9);
    if (!ok || !up) WriteFailed(port_io_->LastError());
  } else if (port == kAudioOut) {
    if (claimed_ != kAudioOut) return;
    if (audio_tone_)
      audio_tone_(ToneAudioHz(t, tones_.binWidthHz, tones_.centerHz, tones_.shiftMult));
  } else {
    if (claimed_ < kCom1 || claimed_ > kCom3) return;
    std::string why;
    if (!serial_->Write(SerialToneCommand(tones_.serialFormat, t), &why)) WriteFailed(why);
  }
}

void TxOutputs::Release(int /*port*/) {
  const int claimed = claimed_;
  // Cleared first, so a tone sent from within audio_stop_ is dropped.
  claimed_ = -1;
  if (claimed == kLpt1 || claimed == kLpt2) {
    port_io_->WriteByte(lpt_base_ + 2, 1);
    port_io_->CloseDriver();
  } else if (claimed == kAudioOut) {
    if (audio_stop_) audio_stop_();
  } else if (claimed >= kCom1 && claimed <= kCom3) {
    std::string why;
    if (tones_.serialFormat == SerialFormat::kCorvan && !serial_->Write("X", &why))
      WriteFailed(why);
    // RTS falls only after Write has waited for the "X" to leave. The result is ignored, as a line
    // without modem control has no key to drop.
    serial_->SetRts(false, &why);
    serial_->Close();
  }
}

}  // namespace zerun
