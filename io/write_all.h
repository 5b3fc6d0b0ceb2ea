// Writes all of a buffer to a file descriptor, retrying after interruptions
// and short writes. False on any error (a full disk among them), with errno
// saying why.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace zerun {

inline bool WriteAll(int fd, const void* data, size_t bytes) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(fd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;  // nothing written, no error: a full device
      return false;
    }
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace zerun
