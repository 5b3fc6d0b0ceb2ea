// The parallel port through the Linux ppdev driver (/dev/parportN): the port
// is opened, marked exclusive and claimed; the data register is written with
// PPWDATA and the control register with PPWCONTROL (whose bits are the
// register's bits: 0 Strobe, 3 Select-In). No raw I/O privilege is needed,
// only access to the device file.
//
// Threads: window thread only.
#pragma once

#include "tx/port_io.h"

namespace zerun {

class PpdevPortIo : public PortIo {
 public:
  ~PpdevPortIo() override { CloseDriver(); }
  bool OpenDriver(const std::string& path, int base, std::string* error) override;
  bool WriteByte(uint16_t address, uint8_t value) override;
  void CloseDriver() override;
  void SleepMs(int ms) override;
  std::string LastError() const override { return last_error_; }

 private:
  int fd_ = -1;
  int base_ = 0;
  std::string path_;
  std::string last_error_;
};

}  // namespace zerun
