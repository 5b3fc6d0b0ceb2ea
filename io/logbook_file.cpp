#include "io/logbook_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "io/write_all.h"

namespace zerun {
namespace {

std::string ErrnoText(const std::string& what, int err) {
  return what + ": " + std::strerror(err);
}

}  // namespace

bool LoadAdif(const std::string& path, AdifLog* log, std::string* error) {
  *log = AdifLog{};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    *error = ErrnoText("cannot read " + path, errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {  // a device such as /dev/full
    ::close(fd);
    return true;
  }
  std::string text;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = ErrnoText("cannot read " + path, errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  *log = ReadAdif(text);
  return true;
}

bool AppendAdif(const std::string& path, const AdifRecord& record,
                const std::string& programVersion, double nowSeconds, std::string* error) {
  const std::optional<std::string> text = AdifRecordText(record, error);
  if (!text) return false;
  AdifLog existing;
  if (!LoadAdif(path, &existing, error)) return false;
  if (!existing.damage.empty()) {
    *error = path + " is damaged (" + existing.damage +
             "): nothing was added, as a record after the damage could not be read back";
    return false;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = ErrnoText("cannot write " + path, errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *error = ErrnoText("cannot write " + path, errno);
    ::close(fd);
    return false;
  }
  const std::string bytes =
      st.st_size == 0 ? AdifHeaderText(programVersion, nowSeconds) + *text : *text;
  if (!WriteAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
    const int err = errno;
    // Cut off what part of the record was written, so the log stays whole.
    if (::ftruncate(fd, st.st_size) == 0) ::fsync(fd);
    ::close(fd);
    *error = ErrnoText("cannot write " + path, err);
    return false;
  }
  if (::close(fd) != 0) {
    *error = ErrnoText("cannot write " + path, errno);
    return false;
  }
  return true;
}

}  // namespace zerun
