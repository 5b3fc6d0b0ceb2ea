#include "io/zer_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>

#include "core/speed_params.h"

namespace zerun {
namespace {

// The asctime layout of local time without its line feed, always in English:
// "Wed Jun 30 21:49:08 1993".
std::string AscTimeNow() {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[tm.tm_wday % 7],
                kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                1900 + tm.tm_year);
  std::string s(buf);
  s.resize(24, ' ');
  return s;
}

// "%16.16f" cut to 16 characters, with a point whatever the locale (the
// desktop toolkit sets the C library's locale from the environment).
std::string Fixed16(double v) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf - 1, v, std::chars_format::fixed, 16);
  *r.ptr = '\0';
  std::string s(buf);
  s.resize(16, ' ');
  return s;
}

// A damaged file can hold any bit pattern where a sample belongs. What the
// front end writes is finite and far below kZerSampleLimit; anything else
// would turn the spectrum into NaN or infinity, so a sample that is not
// finite reads as 0 and one beyond the limit is clamped to it.
void SanitizeRecord(void* buffer, int bytes) {
  auto* p = static_cast<unsigned char*>(buffer);
  for (int i = 0; i + 8 <= bytes; i += 8) {
    double v;
    std::memcpy(&v, p + i, 8);
    const double clean = std::isfinite(v) ? std::clamp(v, -kZerSampleLimit, kZerSampleLimit) : 0.0;
    if (clean != v) std::memcpy(p + i, &clean, 8);
  }
}

}  // namespace

bool LooksLikeRecordingFile(const std::string& path) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode)) {
    return path.size() >= 4 && path.compare(path.size() - 4, 4, ".zer") == 0;
  }
  std::ifstream f(path, std::ios::binary);
  char magic[kZerMagicLen] = {};
  return f.read(magic, kZerMagicLen) && std::memcmp(magic, kZerMagic, kZerMagicLen) == 0;
}

std::string ZerHeaderText(float displayLowHz, int sampleRate, int decimFactor) {
  char len[16];
  std::snprintf(len, sizeof len, "%04d", kZerHeaderLen);
  std::string h = kZerMagic;
  h += std::string(len).substr(0, 4);
  h += AscTimeNow();
  h += Fixed16(displayLowHz);
  h += Fixed16(static_cast<double>(sampleRate) / decimFactor);
  return h;
}

std::optional<ZerHeaderInfo> ReadZerHeaderInfo(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  char head[kZerHeaderLen];
  const size_t got = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (got != sizeof head || std::memcmp(head, kZerMagic, kZerMagicLen) != 0) return std::nullopt;
  // The numbers are written with a point whatever the locale.
  auto number = [&head](int at) {
    const char* p = head + at;
    const char* end = p + 16;
    while (p < end && *p == ' ') ++p;
    double v = 0.0;
    const auto r = std::from_chars(p, end, v);
    return r.ec == std::errc() && std::isfinite(v) ? v : 0.0;
  };
  ZerHeaderInfo info;
  info.displayLowHz = number(36);
  info.decimatedRate = number(52);
  for (int speed : {kSlow, kNormal, kFast}) {
    const double rate = static_cast<double>(kSampleRate) / Derive(speed, false).decimFactor;
    if (std::fabs(info.decimatedRate - rate) < 1e-6 * rate) info.speedSel = speed;
  }
  return info;
}

void ZerFile::SetFileName(const std::string& path) {
  std::lock_guard lock(mu_);
  name_ = path;
}

std::string ZerFile::FileName() const {
  std::lock_guard lock(mu_);
  return name_;
}

uint64_t ZerFile::WriteErrors() const {
  std::lock_guard lock(mu_);
  return write_errors_;
}

uint64_t ZerFile::RecordsRead() const {
  std::lock_guard lock(mu_);
  return records_read_;
}

bool ZerFile::ZerOpenWrite() {
  std::lock_guard lock(mu_);
  if (file_) std::fclose(file_);
  file_ = std::fopen(name_.c_str(), "wb");
  header_pending_ = true;
  return file_ != nullptr;
}

void ZerFile::WriteHeaderLocked() {
  const std::string h = ZerHeaderText(display_low_hz_, kSampleRate, decim_factor_);
  if (std::fwrite(h.data(), h.size(), 1, file_) != 1) ++write_errors_;
  header_pending_ = false;
}

void ZerFile::ZerWriteBlock(const void* data, int bytes) {
  if (!Recording()) return;
  std::lock_guard lock(mu_);
  if (!file_ || name_.empty() || playing_) return;
  if (header_pending_) WriteHeaderLocked();
  if (std::fwrite(data, static_cast<size_t>(bytes), 1, file_) != 1) ++write_errors_;
}

bool ZerFile::ZerOpenRead(std::string* recordedOn) {
  std::lock_guard lock(mu_);
  if (file_) std::fclose(file_);
  file_ = std::fopen(name_.c_str(), "rb");
  records_read_ = 0;
  if (!file_) return false;
  char head[36];
  if (std::fread(head, 1, sizeof head, file_) != sizeof head ||
      std::memcmp(head, kZerMagic, kZerMagicLen) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  // The date is shown as text: a byte that is not printable ASCII (a control
  // character, a NUL, a byte of a terminal escape) is shown as '?'.
  std::string date(head + 12, 24);
  for (char& c : date) {
    if (c < 0x20 || c > 0x7e) c = '?';
  }
  *recordedOn = "Recorded on " + date;
  // The header length, four decimal digits; the first record follows it.
  int len = 0;
  for (int i = 8; i < 12 && head[i] >= '0' && head[i] <= '9'; ++i) len = len * 10 + (head[i] - '0');
  std::fseek(file_, len, SEEK_SET);
  return true;
}

bool ZerFile::ZerReadBlock(void* buffer, int bytes) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (!file_ || std::fread(buffer, static_cast<size_t>(bytes), 1, file_) != 1) {
      CloseLocked();
      playing_ = false;
      ended_ = true;
      return false;
    }
    if (bytes >= 8 && std::memcmp(buffer, kZerMagic, kZerMagicLen) == 0) {
      // A segment header: go on just after it. Each header moves the position
      // forward by 68 bytes in all, so this always ends.
      std::fseek(file_, kZerHeaderLen - bytes, SEEK_CUR);
      continue;
    }
    SanitizeRecord(buffer, bytes);
    ++records_read_;
    return true;
  }
}

void ZerFile::ZerClose() {
  std::lock_guard lock(mu_);
  CloseLocked();
}

void ZerFile::CloseLocked() {
  if (name_.empty() && !file_) return;
  if (file_) {
    if (std::fclose(file_) != 0) ++write_errors_;
  }
  file_ = nullptr;
  name_.clear();
}

}  // namespace zerun
