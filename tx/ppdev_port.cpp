/*
 * Drives a parallel port through Linux's ppdev device file. The port is opened, claimed for this
 * program alone, written one register at a time by ioctl, and released. The descriptor in fd_
 * stands for the claim, so a write after CloseDriver fails with a reason kept for the caller.
 */
#include "tx/ppdev_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace zerun {

bool PpdevPortIo::OpenDriver(const std::string& path, int base, std::string* error) {
  CloseDriver();
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  // Exclusive: no other driver or program shares the port while we key it.
  if (::ioctl(fd, PPEXCL) != 0 || ::ioctl(fd, PPCLAIM) != 0) {
    *error = path + ": " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  // Set only once the claim has succeeded; after a failed open fd_ stays negative, because
  // CloseDriver ran first.
  fd_ = fd;
  base_ = base;
  path_ = path;
  return true;
}

bool PpdevPortIo::WriteByte(uint16_t address, uint8_t value) {
  if (fd_ < 0) {
    last_error_ = "the port is not claimed";
    return false;
  }
  unsigned char v = value;
  int rc = -1;
  if (address == base_) {
    rc = ::ioctl(fd_, PPWDATA, &v);
  } else if (address == base_ + 2) {
    rc = ::ioctl(fd_, PPWCONTROL, &v);
  } else {
    last_error_ = "no such register";
    return false;
  }
  if (rc != 0) {
    last_error_ = path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void PpdevPortIo::CloseDriver() {
  if (fd_ < 0) return;
  ::ioctl(fd_, PPRELEASE);
  ::close(fd_);
  fd_ = -1;
}

void PpdevPortIo::SleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace zerun
