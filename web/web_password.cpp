/*
 * Hashes the password and swaps the hash file in one rename, so that a reader meets either the old
 * hash or the new one. Verify and IsSet both go through ReadHash, which turns a missing, empty or
 * overlong file into an empty string, and an empty hash matches no password.
 */
#include "web/web_password.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace zerun::web {
namespace {

bool SodiumReady() {
  // A function's static is set once even when threads race here; sodium_init gives 1, not an
  // error, if the library was already started.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

bool PasswordFile::Set(const std::string& password, std::string* error) const {
  if (password.size() < kMinLength) {
    *error = "the password is shorter than " + std::to_string(kMinLength) + " characters";
    return false;
  }
  if (password.size() > kMaxLength) {
    *error = "the password is longer than " + std::to_string(kMaxLength) + " characters";
    return false;
  }
  if (!SodiumReady()) {
    *error = "the password hashing library cannot start";
    return false;
  }
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    *error = "there is not enough memory to hash the password";
    return false;
  }
  // Written beside the file and renamed over it: the old hash stays whole
  // until the new one is.
  const std::string tmp = path_ + ".new";
  // The mode counts only when the file is created; the fchmod below also covers one left from
  // before.
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot write " + tmp + ": " + std::strerror(errno);
    return false;
  }
  const std::string line = std::string(hash) + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                       ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
  // Kept now because close may overwrite errno.
  const int writeErr = errno;
  if (::close(fd) != 0 || !written) {
    *error = "cannot write " + tmp + ": " + std::strerror(written ? errno : writeErr);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path_.c_str()) != 0) {
    *error = "cannot replace " + path_ + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

std::string PasswordFile::ReadHash() const {
  std::ifstream in(path_);
  std::string line;
  if (!in || !std::getline(in, line)) return "";
  // STRBYTES includes the closing zero byte, so a line this long cannot be a hash.
  if (line.size() >= crypto_pwhash_STRBYTES) return "";
  return line;
}

bool PasswordFile::IsSet() const {
  return !ReadHash().empty();
}

bool PasswordFile::Verify(const std::string& password) const {
  // Overlong input is refused before the costly hash.
  if (!SodiumReady() || password.size() > kMaxLength) return false;
  const std::string hash = ReadHash();
  if (hash.empty()) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace zerun::web
