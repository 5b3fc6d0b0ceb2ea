#include "io/wav_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "io/write_all.h"

namespace zerun {

std::string WavMessage(const char* format, const std::string& path) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, path.c_str());
  return buf;
}

// ---- reader ----

void WavReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

int WavReader::WavOpenRead(const std::string& path, std::string* message) {
  Close();
  auto refuse = [&](const char* format) {
    Close();
    *message = WavMessage(format, path);
    return 1;
  };
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) return refuse("%s : File not found");
  std::setvbuf(file_, nullptr, _IOFBF, 1 << 16);  // playback reads block after block

  uint8_t head[36];
  if (std::fread(head, 1, sizeof head, file_) != sizeof head)
    return refuse("%s : File in unsupported format");
  auto word = [&](int offset) {
    return static_cast<unsigned>(head[offset] | head[offset + 1] << 8);
  };
  if (word(0) != 0x4952) return refuse("%s : File in unsupported format");
  const unsigned rate = word(24) | word(26) << 16;
  if (rate != 11025) return refuse("%s : Unsupported sample rate (must be 11025)");

  // The format chunk's size, all 32 bits. Bytes beyond the first 16 are
  // skipped, apart from the extension of an extensible format, which says
  // what the samples are; an odd-sized chunk is followed by a pad byte.
  const uint32_t fmtSize = word(16) | static_cast<uint32_t>(word(18)) << 16;
  uint8_t ext[24] = {};
  if (fmtSize > 16) {
    const uint32_t extra = fmtSize - 16;
    const size_t kept = std::min<uint32_t>(extra, sizeof ext);
    if (std::fread(ext, 1, kept, file_) != kept) return refuse("%s : File in unsupported format");
    const long long rest = static_cast<long long>(extra - kept) + (fmtSize & 1);
    if (rest > 0 && std::fseek(file_, static_cast<long>(rest), SEEK_CUR) != 0)
      return refuse("%s : File in unsupported format");
  }
  // Walk the chunks up to "data", honouring the pad byte after each chunk of
  // odd size. A file that ends first has no samples to play and is refused
  // as a file of unsupported format.
  uint32_t dataSize = 0;
  for (;;) {
    uint8_t chunk[8];
    if (std::fread(chunk, 1, sizeof chunk, file_) != sizeof chunk)
      return refuse("%s : File in unsupported format");
    const uint32_t size =
        chunk[4] | chunk[5] << 8 | chunk[6] << 16 | static_cast<uint32_t>(chunk[7]) << 24;
    if (std::memcmp(chunk, "data", 4) == 0) {
      dataSize = size;
      break;
    }
    const long long skip = static_cast<long long>(size) + (size & 1);
    if (std::fseek(file_, static_cast<long>(skip), SEEK_CUR) != 0)
      return refuse("%s : File in unsupported format");
  }

  // Only linear PCM plays: a compressed or floating-point format would play
  // as noise. An extensible format chunk counts as PCM when its sub-format
  // is PCM.
  static const uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                            0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  const unsigned tag = word(20);
  const bool pcm =
      tag == 1 || (tag == 0xFFFE && fmtSize >= 40 && std::memcmp(ext + 8, kPcmSubFormat, 16) == 0);
  if (!pcm) return refuse("%s : Unsupported sample format");
  const unsigned align = word(32);
  if (align == 1) {
    is8bit_ = true;
  } else if (align == 2) {
    is8bit_ = false;
  } else {
    return refuse("%s : Unsupported sample format");
  }

  // Play to the declared end of the data chunk, so that a chunk after the
  // samples is not played as sound. A size of 0 (a recording that was never
  // closed) or one beyond the end of the file plays to the end of the file.
  remaining_ = -1;
  const long start = std::ftell(file_);
  if (dataSize != 0 && start >= 0 && std::fseek(file_, 0, SEEK_END) == 0) {
    const long end = std::ftell(file_);
    if (end >= start && static_cast<long long>(dataSize) <= end - start) remaining_ = dataSize;
    std::fseek(file_, start, SEEK_SET);
  }
  return 0;
}

bool WavReader::ReadBlock(int16_t* dst, int blockLen) {
  if (!file_) return false;
  const int itemSize = is8bit_ ? 1 : 2;
  const long long want = static_cast<long long>(blockLen) * itemSize;
  if (remaining_ >= 0 && remaining_ < want) {
    Close();
    return false;
  }
  bool whole;
  if (is8bit_) {
    // The bytes go into the upper half of the block's first 2*blockLen bytes
    // and are widened in place, front to back: sample i overwrites bytes 2i
    // and 2i+1, never ahead of byte blockLen + i, which it has already read.
    auto* bytes = reinterpret_cast<uint8_t*>(dst);
    whole = std::fread(bytes + blockLen, 1, blockLen, file_) == static_cast<size_t>(blockLen);
    if (whole) {
      for (int i = 0; i < blockLen; ++i) {
        const int u = bytes[blockLen + i];
        dst[i] = static_cast<int16_t>(u * 255 - 32640);
      }
    }
  } else {
    uint8_t raw[2 * 2048];
    whole =
        blockLen <= 2048 && std::fread(raw, 2, blockLen, file_) == static_cast<size_t>(blockLen);
    if (whole) {
      for (int i = 0; i < blockLen; ++i)
        dst[i] = static_cast<int16_t>(raw[2 * i] | raw[2 * i + 1] << 8);
    }
  }
  if (!whole) {
    Close();
    return false;
  }
  if (remaining_ >= 0) remaining_ -= want;
  return true;
}

// ---- writer ----

namespace {

void Put32(uint8_t* p, uint32_t v) {
  p[0] = v & 0xff;
  p[1] = (v >> 8) & 0xff;
  p[2] = (v >> 16) & 0xff;
  p[3] = (v >> 24) & 0xff;
}

}  // namespace

void WavWriter::SetFileName(const std::string& path) {
  std::lock_guard lock(mu_);
  name_ = path;
}

std::string WavWriter::FileName() const {
  std::lock_guard lock(mu_);
  return name_;
}

bool WavWriter::WavOpenWrite() {
  std::lock_guard lock(mu_);
  if (fd_ >= 0) ::close(fd_);
  riff_size_ = data_size_ = 0;
  fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  uint8_t h[kWavHeaderLen] = {'R', 'I', 'F', 'F', 0,  0, 0, 0, 'W', 'A', 'V', 'E',
                              'f', 'm', 't', ' ', 16, 0, 0, 0, 1,   0,   1,   0};
  Put32(h + 24, 11025);
  Put32(h + 28, 11025 * 2);
  h[32] = 2;
  h[34] = 16;
  std::memcpy(h + 36, "data", 4);
  // Three writes, as the header's three parts: RIFF and WAVE, the format
  // chunk, the data chunk's head.
  if (!WriteAll(fd_, h, 12) || !WriteAll(fd_, h + 12, 24) || !WriteAll(fd_, h + 36, 8)) {
    const int err = errno;  // the write's reason, for the caller
    ::close(fd_);
    fd_ = -1;
    errno = err;
    return false;
  }
  return true;
}

bool WavWriter::WavWriteBlock(const void* data, int bytes) {
  std::lock_guard lock(mu_);
  if (fd_ < 0 || name_.empty() || bytes < 0) return false;
  // The header's 32-bit sizes end where a RIFF file ends; going on would
  // write sizes that lie about the samples.
  if (static_cast<uint64_t>(data_size_) + bytes > 0xFFFFFFFFull - 36) {
    errno = EFBIG;
    return false;
  }
  const off_t before = ::lseek(fd_, 0, SEEK_CUR);
  if (!WriteAll(fd_, data, bytes)) {
    const int err = errno;
    // Leave no partial block behind the sizes that will be written on close.
    if (before >= 0 && ::ftruncate(fd_, before) == 0) ::lseek(fd_, before, SEEK_SET);
    errno = err;
    return false;
  }
  riff_size_ += bytes;
  data_size_ += bytes;
  // Two 4-byte writes: a recording that is never closed still tells other
  // programs how much it holds. A failure here is not the block's; the close
  // reports it.
  const auto now = std::chrono::steady_clock::now();
  if (data_size_ == static_cast<uint32_t>(bytes) ||
      now - sizes_written_ >= std::chrono::milliseconds(500)) {
    WriteSizesLocked();
    sizes_written_ = now;
  }
  return true;
}

bool WavWriter::WriteSizesLocked() {
  uint8_t v[4];
  Put32(v, riff_size_ + 36);
  bool ok = ::pwrite(fd_, v, 4, 4) == 4;
  Put32(v, data_size_);
  return ::pwrite(fd_, v, 4, 40) == 4 && ok;
}

bool WavWriter::WavClose() {
  std::lock_guard lock(mu_);
  return CloseLocked();
}

bool WavWriter::CloseLocked() {
  if (name_.empty()) return true;
  bool ok = true;
  if (fd_ >= 0) {
    ok = WriteSizesLocked();
    ok = ::close(fd_) == 0 && ok;
    fd_ = -1;
  }
  name_.clear();
  return ok;
}

}  // namespace zerun
