// Register access to a PC parallel port, as the transmitter keys it: the data
// register at the port's base address, the control register at base + 2.
//
// Threads: window thread only.
#pragma once

#include <cstdint>
#include <string>

namespace zerun {

class PortIo {
 public:
  virtual ~PortIo() = default;
  // Claims the port device at path exclusively for this program. False with
  // *error (naming the path) when it cannot.
  virtual bool OpenDriver(const std::string& path, int base, std::string* error) = 0;
  // Writes value to the register at address (base or base + 2). False when
  // the port is not claimed or the write fails.
  virtual bool WriteByte(uint16_t address, uint8_t value) = 0;
  // Releases the port. Harmless when it is not claimed.
  virtual void CloseDriver() = 0;
  // The strobe pulse's pause.
  virtual void SleepMs(int ms) = 0;
  // The reason of the last failed write.
  virtual std::string LastError() const = 0;
};

}  // namespace zerun
