// The waterfall picture of "zerun decode --waterfall" as a reader sees it: a
// file with two signals is decoded, and the picture is read back by OCR
// (tesseract): its caption, its frequency and time scales at round values
// where the waterfall puts them, and the decoded text, markup and all, in
// labels beside the decoded signal's trace.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "test_support.h"

namespace zerun {
namespace {

using test::ReadFile;
using test::ScratchDir;

constexpr double kFastBin = 11025.0 / 512 / 32;
const QRgb kFrame = qRgb(40, 40, 70);  // the waterfall's frame and the ticks
const QRgb kLabelFill = qRgb(0, 44, 36);

std::string Shell(const std::string& cmd, int* status = nullptr) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int st = pclose(p);
  if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

bool HaveTesseract() {
  int status = 0;
  Shell("tesseract --version >/dev/null 2>&1", &status);
  return status == 0;
}

// A word tesseract read, and where (in the picture).
struct Word {
  std::string text;
  QRect at;
};

// Reads the words of a part of the picture, enlarged four times (and made
// dark on light when light on dark). psm: tesseract's page layout.
std::vector<Word> Read(const ScratchDir& d, const QImage& img, QRect part, int psm,
                       bool invert = false) {
  QImage crop =
      img.copy(part).scaled(part.size() * 4, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  if (invert) crop.invertPixels();
  const std::string file = d / "ocr.png";
  crop.save(QString::fromStdString(file));
  const std::string tsv =
      Shell("tesseract " + file + " stdout --psm " + std::to_string(psm) + " tsv 2>/dev/null");
  std::vector<Word> words;
  for (const QString& line : QString::fromStdString(tsv).split('\n')) {
    const QStringList f = line.split('\t');
    if (f.size() < 12 || f[0] != "5" || f[11].trimmed().isEmpty()) continue;
    words.push_back({f[11].trimmed().toStdString(),
                     QRect(part.left() + f[6].toInt() / 4, part.top() + f[7].toInt() / 4,
                           f[8].toInt() / 4, f[9].toInt() / 4)});
  }
  return words;
}

std::string Joined(const std::vector<Word>& words) {
  std::string s;
  for (const Word& w : words) s += (s.empty() ? "" : " ") + w.text;
  return s;
}

// The waterfall's area: inside the frame drawn around it.
QRect WaterfallArea(const QImage& img) {
  const int midY = img.height() / 2;
  int left = -1, right = -1;
  for (int x = 0; x < img.width(); ++x) {
    if (img.pixel(x, midY) == kFrame) {
      if (left < 0) left = x;
      right = x;
    }
  }
  const int midX = (left + right) / 2;
  int top = -1, bottom = -1;
  for (int y = 0; y < img.height(); ++y) {
    // Along the frame's top and bottom lines, far from the ticks and the key.
    if (img.pixel(right - 3, y) == kFrame && img.pixel(midX, y) == kFrame) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  return QRect(QPoint(left + 1, top + 1), QPoint(right - 1, bottom - 1));
}

// The labels' boxes: areas of the labels' own fill colour.
std::vector<QRect> LabelBoxes(const QImage& img) {
  std::vector<QRect> boxes;
  for (int y = 1; y < img.height(); ++y) {
    for (int x = 1; x < img.width(); ++x) {
      // A box's top-left fill pixel: the edge above it and left of it.
      if (img.pixel(x, y) != kLabelFill || img.pixel(x - 1, y) == kLabelFill ||
          img.pixel(x, y - 1) == kLabelFill)
        continue;
      int r = x, b = y;
      while (r + 1 < img.width() && img.pixel(r + 1, y) == kLabelFill) ++r;
      while (b + 1 < img.height() && img.pixel(x, b + 1) == kLabelFill) ++b;
      if (r - x > 8 && b - y > 8) boxes.emplace_back(QPoint(x, y), QPoint(r, b));
    }
  }
  return boxes;
}

TEST(PictureCli, ScalesCaptionAndDecodedTextReadBack) {
  if (!HaveTesseract()) GTEST_SKIP() << "tesseract is missing (scripts/install-deps.sh --test)";
  ScratchDir d;
  const std::string zerun = test::ZerunBinary();
  const std::string cd = "cd '" + d.Path().string() + "' && ";
  int status = 0;
  // The decoded signal carries markup; a second signal 70 Hz above it is
  // left alone by the single-signal decoder.
  Shell(cd + zerun + " encode 'CQ <B>X</B> & \"Q\"' --speed fast -o a.wav 2>&1", &status);
  ASSERT_EQ(status, 0);
  Shell(cd + zerun + " encode 'HELLO HELLO' --speed fast --center 870 -o b.wav 2>&1", &status);
  ASSERT_EQ(status, 0);
  Shell(cd + "sox -m a.wav b.wav two.wav", &status);
  ASSERT_EQ(status, 0);
  const std::string out = Shell(cd + zerun +
                                    " decode two.wav --speed fast --waterfall two.png "
                                    "--caption 'TEST STATION JO62' 2>err.txt",
                                &status);
  ASSERT_EQ(status, 0) << ReadFile(d / "err.txt");
  ASSERT_EQ(out, "CQ <B>X</B> & \"Q\"\n");
  const std::string err = ReadFile(d / "err.txt");
  EXPECT_EQ(err.find("QStandardPaths"), std::string::npos) << err;

  const QImage img =
      QImage(QString::fromStdString(d / "two.png")).convertToFormat(QImage::Format_RGB32);
  ASSERT_FALSE(img.isNull());
  const QRect w = WaterfallArea(img);
  // One pixel row per block (the run is short), 3 pixels per column.
  const long samples = (static_cast<long>(ReadFile(d / "two.wav").size()) - 44) / 2;
  EXPECT_EQ(w.height(), samples / 512);
  EXPECT_EQ(w.width(), 256 * 3);
  const double low = 800 - 128 * kFastBin;
  auto xOf = [&](double hz) { return w.left() + (hz - low) / kFastBin * 3; };

  // The caption: the station's text, then file, speed and centre.
  const std::string caption = Joined(Read(d, img, QRect(0, 0, img.width(), w.top() - 36), 6));
  EXPECT_NE(caption.find("TEST STATION JO62"), std::string::npos) << caption;
  EXPECT_NE(caption.find("two.wav: Fast, centre 800.00 Hz"), std::string::npos) << caption;

  // The frequency scale: round values, evenly spaced, each where the
  // waterfall has that frequency.
  const std::vector<Word> hz =
      Read(d, img, QRect(w.left() - 20, w.top() - 24, w.width() + 20, 16), 7);
  ASSERT_GE(hz.size(), 5u) << Joined(hz);
  for (size_t i = 0; i < hz.size(); ++i) {
    const double v = std::stod(hz[i].text);
    EXPECT_EQ(std::fmod(v, 10), 0) << hz[i].text;
    if (i > 0) {
      EXPECT_EQ(v - std::stod(hz[i - 1].text), std::stod(hz[1].text) - std::stod(hz[0].text));
    }
    EXPECT_NEAR(hz[i].at.center().x(), xOf(v), 6) << hz[i].text;
  }

  // The time scale: minutes and seconds from the start, round, newest on top.
  const std::vector<Word> times =
      Read(d, img, QRect(0, w.top() - 8, w.left() - 8, w.height() + 16), 6);
  std::vector<int> seconds;
  static const QRegularExpression mss("^(\\d+):(\\d\\d)$");
  for (const Word& t : times) {
    const auto m = mss.match(QString::fromStdString(t.text));
    if (!m.hasMatch()) continue;
    seconds.push_back(m.captured(1).toInt() * 60 + m.captured(2).toInt());
    // Where the scale says this time is, the waterfall is that far from its
    // newest line.
    const double y = w.top() + (samples / 512.0 - seconds.back() * 11025.0 / 512);
    EXPECT_NEAR(t.at.center().y(), y, 6) << t.text;
  }
  ASSERT_GE(seconds.size(), 5u) << Joined(times);
  const int step = seconds[0] - seconds[1];
  EXPECT_TRUE(step > 0 && (60 % step == 0 || step % 60 == 0)) << Joined(times);
  for (size_t i = 1; i < seconds.size(); ++i) {
    EXPECT_EQ(seconds[i - 1] - seconds[i], seconds[0] - seconds[1]) << Joined(times);
    EXPECT_EQ(seconds[i] % (seconds[0] - seconds[1]), 0) << Joined(times);
  }

  // The decoded text, oldest label at the bottom, beside the decoded trace
  // (not the other one), markup shown as it was read.
  std::vector<QRect> boxes = LabelBoxes(img);
  ASSERT_GE(boxes.size(), 2u);
  std::sort(boxes.begin(), boxes.end(), [](QRect a, QRect b) { return a.top() > b.top(); });
  std::string text;
  for (const QRect& box : boxes) {
    EXPECT_NEAR(box.left(), xOf(800) + 25 * 3 + 6, 3);
    EXPECT_LT(box.right(), xOf(870) - 25 * 3);
    if (!text.empty()) text += ' ';
    text += Joined(Read(d, img, box.adjusted(1, 1, -1, -1), 7, true));
  }
  EXPECT_EQ(text, "CQ <B>X</B> & \"Q\"");

  // The picture's text chunks carry the decoded text as it was read.
  EXPECT_NE(ReadFile(d / "two.png").find(std::string("Comment\0CQ <B>X</B> & \"Q\"", 25)),
            std::string::npos);
}

}  // namespace
}  // namespace zerun
