// The transmit outputs: a parallel port (the tone index on the data lines,
// latched by a 100 ms pulse on Strobe, Select-In as the key), a serial port
// (tone commands in the native or Corvan format, RTS as the key) or the
// audio output (the tone's frequency handed to the I/Q synthesis).
//
// One output at a time is claimed, from the transmit start to the release. A
// tone handed over while nothing is claimed (a late tick) is not written.
// Write errors on a claimed port lose the tone; they are counted and the last
// one is kept, so a caller that must not go on silently can stop.
//
// Threads: window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/selections.h"
#include "tx/port_io.h"
#include "tx/serial_line.h"

namespace zerun {

// The serial command of tone t (0..16) in a format.
std::string SerialToneCommand(SerialFormat format, int t);

// How the tones go out: the serial format and speed, and the audio tones
// (ToneAudioHz of the speed's bin width, the centre and the spacing factor).
struct TxToneSettings {
  SerialFormat serialFormat = SerialFormat::kNative;
  SerialBaud serialBaud = SerialBaud::k9600;
  float binWidthHz = 0.0f;
  float centerHz = 800.0f;
  float shiftMult = 1.0f;
};

class TxOutputs {
 public:
  TxOutputs();
  ~TxOutputs();

  // Replace the real port access (tests plug in recorders).
  void SetPortIo(std::unique_ptr<PortIo> io) { port_io_ = std::move(io); }
  void SetSerialLine(std::unique_ptr<SerialLine> line) { serial_ = std::move(line); }
  // Starting and stopping the audio output, and the frequency (Hz) it is to
  // play. Without them audio out cannot be claimed.
  void SetAudioControl(std::function<bool()> start, std::function<void()> stop,
                       std::function<void(float)> tone) {
    audio_start_ = std::move(start);
    audio_stop_ = std::move(stop);
    audio_tone_ = std::move(tone);
  }
  // Taken up at the next claim (the serial ones) or tone (the audio ones).
  void SetToneSettings(const TxToneSettings& s) { tones_ = s; }
  const TxToneSettings& ToneSettings() const { return tones_; }

  // Device files: LPT1, LPT2 (port 0, 1) and COM1..COM3 (port 2..4).
  void SetDevicePath(int port, const std::string& path);
  std::string DevicePath(int port) const;

  // Claim an output; false with FailureDetail() telling why.
  bool OpenLptPort(int port);
  bool OpenComPort(int port);
  bool StartAudioOut();
  // Puts tone t (0..16) on the claimed output.
  void TxSendTone(int port, int t);
  // Releases whatever is claimed. Harmless when nothing is.
  void Release(int port);

  bool Claimed() const { return claimed_ >= 0; }
  // The device and reason of the last failed claim.
  const std::string& FailureDetail() const { return failure_; }
  // Tone writes that failed on a claimed port, and the last reason.
  uint64_t WriteErrors() const { return write_errors_; }
  const std::string& LastWriteError() const { return last_write_error_; }

 private:
  void WriteFailed(const std::string& why);
  TxToneSettings tones_;
  std::unique_ptr<PortIo> port_io_;
  std::unique_ptr<SerialLine> serial_;
  std::function<bool()> audio_start_;
  std::function<void()> audio_stop_;
  std::function<void(float)> audio_tone_;
  std::array<std::string, 5> paths_;
  int claimed_ = -1;  // the port claimed, or -1
  int lpt_base_ = 888;
  std::string failure_;
  uint64_t write_errors_ = 0;
  std::string last_write_error_;
};

}  // namespace zerun
