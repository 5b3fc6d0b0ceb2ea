// The serial line on Qt SerialPort. The port is opened write-only and
// exclusively (Qt SerialPort locks the device against other programs);
// writes are flushed before Write returns.
//
// Threads: window thread only (the QSerialPort lives on the thread that
// opened it).
#pragma once

#include <memory>

#include "tx/serial_line.h"

class QSerialPort;

namespace zerun {

class QtSerialLine : public SerialLine {
 public:
  QtSerialLine();
  ~QtSerialLine() override;
  bool Open(const std::string& path, int baud, std::string* error) override;
  RtsResult SetRts(bool on, std::string* error) override;
  bool Write(const std::string& bytes, std::string* error) override;
  void Close() override;

 private:
  std::unique_ptr<QSerialPort> port_;
  std::string path_;
};

}  // namespace zerun
