#include "app/file_hint.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zerun::cli {
namespace {

uint32_t Le(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// What the fmt chunk of a RIFF WAVE file says, or an empty text. *convertible:
// the samples are of an encoding that sox reads (PCM, floating point, A-law,
// mu-law, the two ADPCMs, or the extensible format).
std::string WavFormat(const std::vector<unsigned char>& b, bool* convertible) {
  *convertible = false;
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
      for (uint32_t t : {1u, 2u, 3u, 6u, 7u, 0x11u, 0xFFFEu}) *convertible |= tag == t;
      return buf;
    }
    at += 8 + size + (size & 1);
  }
  return "";
}

// The sound formats besides WAV that sox converts, by their first bytes:
// what the file is, and sox's name of the format (given to sox, which would
// go by the file's name otherwise). Empty for anything else.
struct SoundFormat {
  std::string what, soxType;
};
SoundFormat OtherSoundFormat(const std::vector<unsigned char>& b) {
  auto starts = [&](const char* magic, size_t at = 0) {
    const std::string m = magic;
    return b.size() >= at + m.size() && std::string(b.begin() + at, b.begin() + at + m.size()) == m;
  };
  if (starts("fLaC")) return {"a FLAC file", "flac"};
  if (starts("OggS")) return {"an Ogg file", "ogg"};
  if (starts("FORM") && starts("AIFF", 8)) return {"an AIFF file", "aiff"};
  if (starts("FORM") && starts("AIFC", 8)) return {"an AIFF-C file", "aifc"};
  if (starts(".snd")) return {"an AU file", "au"};
  return {};
}

// Whether the bytes read as text: printable characters, tabs and line ends.
bool LooksLikeText(const std::vector<unsigned char>& b) {
  if (b.empty()) return false;
  for (unsigned char c : b) {
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
    if (c == 0x7f) return false;
  }
  return true;
}

}  // namespace

std::string DescribeUnplayableFile(const std::string& path, bool recording) {
  const std::string needs = "zerun needs WAV at 11025 Hz, mono, 8-bit or 16-bit PCM";
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0)
    return "zerun: cannot open " + path + ": " + std::strerror(errno);
  if (S_ISDIR(sb.st_mode)) return "zerun: " + path + " is a folder; give a WAV or recording file";
  if (S_ISREG(sb.st_mode) && sb.st_size == 0) {
    return "zerun: " + path + " is empty; give a WAV or recording file";
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "zerun: cannot open " + path + ": " + std::strerror(errno);
  std::vector<unsigned char> head(4096);
  head.resize(std::fread(head.data(), 1, head.size(), file));
  const bool readError = std::ferror(file) != 0;
  const int err = errno;
  std::fclose(file);
  if (readError) return "zerun: cannot read " + path + ": " + std::strerror(err);
  if (recording) return "";

  const bool riff = head.size() >= 12 && std::string(head.begin(), head.begin() + 4) == "RIFF" &&
                    std::string(head.begin() + 8, head.begin() + 12) == "WAVE";
  bool convertible = false;
  std::string found, soxType;
  if (riff) {
    const std::string format = WavFormat(head, &convertible);
    if (format.empty())
      return "zerun: " + path +
             " is a WAV file without a readable format chunk: it may be "
             "damaged or cut short";
    if (format.find("cannot be found") != std::string::npos)
      return "zerun: " + path + " is " + format + ": it may be damaged or cut short";
    found = "is " + format;
    const std::string end = path.size() >= 4 ? path.substr(path.size() - 4) : "";
    if (end != ".wav" && end != ".WAV") soxType = "wav";
  } else if (const SoundFormat other = OtherSoundFormat(head); !other.what.empty()) {
    convertible = true;
    found = "is " + other.what;
    soxType = other.soxType;
  } else if (LooksLikeText(head)) {
    found = "holds text, not sound";
  } else {
    found = "is not a WAV file";
  }
  if (!convertible) return "zerun: " + path + " " + found + "; " + needs;
  // The path quoted for a shell, so that the command can be pasted.
  std::string quoted = soxType.empty() ? "'" : "-t " + soxType + " '";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return "zerun: " + path + " " + found + "; " + needs + ". Convert it with: sox " + quoted +
         " -r 11025 -c 1 -b 16 out.wav";
}

}  // namespace zerun::cli
