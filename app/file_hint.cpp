#include "app/file_hint.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <vector>

namespace zerun::cli {
namespace {

uint32_t Le(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// What the fmt chunk of a RIFF WAVE file says, or an empty text.
std::string WavFormat(const std::vector<unsigned char>& b) {
  size_t at = 12;
  while (at + 8 <= b.size()) {
    const uint32_t size = Le(&b[at + 4], 4);
    if (std::string(b.begin() + at, b.begin() + at + 4) == "fmt " && at + 8 + 16 <= b.size()) {
      const unsigned char* f = &b[at + 8];
      const uint32_t tag = Le(f, 2), channels = Le(f + 2, 2), rate = Le(f + 4, 4),
                     bits = Le(f + 14, 2);
      char buf[160];
      std::snprintf(buf, sizeof buf, "a WAV file of %u Hz, %u channel%s, %u-bit%s", rate, channels,
                    channels == 1 ? "" : "s", bits,
                    tag == 1 ? " PCM" : (tag == 0xFFFE ? " (extensible format)" : " non-PCM"));
      if (tag == 1 && rate == 11025 && channels == 1 && (bits == 8 || bits == 16)) {
        // The format is right: the samples are what cannot be read.
        return std::string(buf) + ", but its samples cannot be found";
      }
      return buf;
    }
    at += 8 + size + (size & 1);
  }
  return "";
}

}  // namespace

std::string DescribeUnplayableFile(const std::string& path) {
  std::string found;
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0) return "";  // the station's message says it all
  if (S_ISDIR(sb.st_mode)) return "zerun: " + path + " is a folder; give a WAV or recording file";
  if (S_ISREG(sb.st_mode) && sb.st_size == 0) {
    return "zerun: " + path + " is empty; give a WAV or recording file";
  }
  {
    std::ifstream f(path, std::ios::binary);
    std::vector<unsigned char> head(4096);
    f.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(f.gcount()));
    const bool riff = head.size() >= 12 && std::string(head.begin(), head.begin() + 4) == "RIFF" &&
                      std::string(head.begin() + 8, head.begin() + 12) == "WAVE";
    const std::string format = riff ? WavFormat(head) : "";
    if (format.find("cannot be found") != std::string::npos) {
      return "zerun: " + path + " is " + format + ": it may be damaged or cut short";
    } else if (!format.empty()) {
      found = "is " + format;
    } else if (riff) {
      found = "is a WAV file without a readable format chunk";
    } else {
      found = "is not a WAV file";
    }
  }
  // The path quoted for a shell, so that the command can be pasted.
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return "zerun: " + path + " " + found +
         "; zerun needs WAV at 11025 Hz, mono, 8-bit or 16-bit PCM. Convert it with: sox " +
         quoted + " -r 11025 -c 1 -b 16 out.wav";
}

}  // namespace zerun::cli
