/*
 * Encodes an image with its texts and puts it on disk under a name that also picks the format.
 * SavePicture settles the format first, encodes wholly into memory, and only then calls
 * WriteFileReplacing, so a failed encoding never touches an existing file. Texts pass through
 * PngText on both the PNG and the JPEG path. Failures come back as false with a message in *error.
 */
#include "ui/picture_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QImageWriter>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "zerun_version.h"

namespace zerun {
namespace {

// "Mon, 16 Dec 2024 04:50:00 GMT" (RFC 1123, as PNG's Creation Time asks),
// in English whatever the locale.
std::string Rfc1123(double seconds) {
  // Own tables, because strftime would take the day and month names from the C locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  // gmtime_r fills the local tm; gmtime would share one buffer between threads.
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday],
                tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                tm.tm_sec);
  return buf;
}

std::string Reason(int err) {
  return std::strerror(err);
}

}  // namespace

std::string PngText(const std::string& text) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      if (c >= 0x20 && c != 0x7f) out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // A UTF-8 sequence: its length, its smallest code point, and the code
    // point it holds; anything malformed goes byte by byte.
    const size_t len = c >= 0xc2 && c < 0xe0   ? 2
                       : c >= 0xe0 && c < 0xf0 ? 3
                       : c >= 0xf0 && c < 0xf5 ? 4
                                               : 0;
    // A lead byte that is invalid, or whose sequence would run past the end, is dropped alone.
    // This test also keeps the loop below from reading beyond the text.
    if (len == 0 || i + len > n) {
      ++i;
      continue;
    }
    // The mask keeps the lead byte's payload bits, and each following byte adds six. For C3 A9,
    // 0xC3 & 0x1F is 3, and 3 << 6 | 0x29 gives 0xE9.
    uint32_t cp = c & (0x7f >> len);
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) ok = false;
      cp = cp << 6 | (s[i + k] & 0x3f);
    }
    // Indexed by len, to refuse overlong forms: E0 80 80 decodes to 0, below the 0x800 that three
    // bytes must reach. A refusal skips just one byte, so in C3 41 the C3 goes and the "A" stays.
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (!ok || cp < kSmallest[len] || cp > 0x10ffff || (cp >= 0xd800 && cp < 0xe000)) {
      ++i;
      continue;
    }
    if (cp >= 0xa0) out.append(text, i, len);  // C1 controls (0x80..0x9f) go
    i += len;
  }
  return out;
}

bool EncodePng(const QImage& image, const PictureText& text, QByteArray* png, std::string* error) {
  png->clear();
  QBuffer buffer(png);
  buffer.open(QIODevice::WriteOnly);
  // The image's own text map: the writer's setText would fold the values'
  // white space and take a key with a space for part of the description.
  QImage tagged = image;
  auto put = [&](const char* key, const std::string& value) {
    const std::string clean = PngText(value);
    // PngText has removed any zero byte, so c_str() carries the whole text.
    if (!clean.empty()) tagged.setText(QString::fromLatin1(key), QString::fromUtf8(clean.c_str()));
  };
  put("Title", text.title);
  put("Description", text.description);
  put("Comment", text.comment);
  put("Software", std::string("Zerun ") + kVersion);
  if (text.created > 0) put("Creation Time", Rfc1123(text.created));
  QImageWriter writer(&buffer, "png");
  if (!writer.write(tagged)) {
    *error = "cannot make the picture: " + writer.errorString().toStdString();
    return false;
  }
  return true;
}

bool WriteFileReplacing(const std::string& path, const QByteArray& bytes, std::string* error) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary file shares the target's directory because rename cannot cross file systems:
  // "pics/a.png" goes through "pics/.a.png.tmp".
  const std::string temp = dir + "." + name + ".tmp";
  // The error code comes in as an argument, since unlink may change errno before the message is
  // built.
  auto fail = [&](int err) {
    ::unlink(temp.c_str());
    *error = "cannot write " + path + ": " + Reason(err);
    return false;
  };
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = "cannot write " + path + ": " + Reason(errno);
    return false;
  }
  const char* p = bytes.constData();
  size_t left = static_cast<size_t>(bytes.size());
  // write may take only part of the bytes, so the loop moves on by what was taken. A call
  // interrupted by a signal is repeated, and a count of zero is reported as a full disk instead of
  // looping forever.
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      const int err = w < 0 ? errno : ENOSPC;
      ::close(fd);
      return fail(err);
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  // EINVAL means that the target does not support fsync, which is no write error.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    const int err = errno;
    ::close(fd);
    return fail(err);
  }
  // close can still report a failed write, so it is checked before the rename. The rename comes
  // last: until then path holds the old file.
  if (::close(fd) != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return true;
}

std::string PictureFormatOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory, so "shots.png/first" has no format.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  // The cast matters: tolower is undefined for the negative values a plain char can hold.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png") return "png";
  if (ext == "jpg" || ext == "jpeg") return "jpeg";
  return "";
}

std::string PictureNameProblem(const std::string& path) {
  if (!PictureFormatOf(path).empty()) return "";
  return path +
         " names no picture format: a picture is written as PNG (FILE.png) or JPEG "
         "(FILE.jpg, FILE.jpeg)";
}

bool SavePicture(const QImage& image, const PictureText& text, const std::string& path,
                 std::string* error) {
  const std::string format = PictureFormatOf(path);
  if (format.empty()) {
    *error = PictureNameProblem(path);
    return false;
  }
  QByteArray bytes;
  if (format == "png") {
    if (!EncodePng(image, text, &bytes, error)) return false;
  } else {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    auto put = [&](const char* key, const std::string& value) {
      const std::string clean = PngText(value);
      if (!clean.empty())
        writer.setText(QString::fromLatin1(key), QString::fromUtf8(clean.c_str()));
    };
    put("Title", text.title);
    put("Description", text.description);
    put("Comment", text.comment);
    put("Software", std::string("Zerun ") + kVersion);
    // JPEG has no alpha channel, so the image is converted to an opaque format first.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
      *error = "cannot make the picture: " + writer.errorString().toStdString();
      return false;
    }
  }
  return WriteFileReplacing(path, bytes, error);
}

}  // namespace zerun
