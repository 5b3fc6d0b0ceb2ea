// A serial line as the transmitter uses it: opened exclusively for writing at
// 9600 or 19200 baud, 8 data bits, no parity, one stop bit; RTS as the
// transmit key; each command written at once.
//
// Threads: window thread only.
#pragma once

#include <string>

namespace zerun {

enum class RtsResult {
  kOk,
  kNoModemLines,  // the device has no modem control lines (a pseudo-terminal)
  kFailed,
};

class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // Opens and configures the device; false with *error naming the path.
  virtual bool Open(const std::string& path, int baud, std::string* error) = 0;
  virtual RtsResult SetRts(bool on, std::string* error) = 0;
  // Writes the bytes and waits until they have left for the device.
  virtual bool Write(const std::string& bytes, std::string* error) = 0;
  virtual void Close() = 0;
};

}  // namespace zerun
