// The web operator's password, kept only as a salted, slow hash: libsodium's
// Argon2id string (crypto_pwhash_str), which holds its own salt and costs,
// in a file of its own readable by the user alone. Never the password.
//
// Set and Verify are slow on purpose (a tenth of a second or so, and 64 MB
// of memory): call them off any thread that serves others. Any thread; the
// file is read afresh by each Verify, so a password set by another process
// counts at once.
#pragma once

#include <string>

namespace zerun::web {

class PasswordFile {
 public:
  explicit PasswordFile(std::string path) : path_(std::move(path)) {}
  const std::string& Path() const { return path_; }

  // Stores the hash of password (at least kMinLength characters) in place of
  // the one there; the file is written whole or not at all. False with
  // *error when the password is too short or the file cannot be written.
  bool Set(const std::string& password, std::string* error) const;
  // Whether a password has been set (the file holds a hash).
  bool IsSet() const;
  // Whether password is the one set; false when none is.
  bool Verify(const std::string& password) const;

  static constexpr size_t kMinLength = 8;
  static constexpr size_t kMaxLength = 256;

 private:
  std::string ReadHash() const;

  std::string path_;
};

}  // namespace zerun::web
