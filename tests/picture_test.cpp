// Waterfall pictures on a real Qt under the offscreen platform: scales that
// read what the waterfall shows, labels that never cover each other, PNG text
// chunks, files that are never seen half-written, the grab folder, its page,
// and the decoded text's times.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "core/text_escape.h"
#include "test_support.h"
#include "ui/grab_folder.h"
#include "ui/picture_file.h"
#include "ui/text_timeline.h"
#include "ui/waterfall_grabber.h"
#include "ui/waterfall_picture.h"
#include "widget_support.h"

namespace zerun {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

constexpr double kFastBin = 11025.0 / 512 / 32, kNormalBin = 11025.0 / 512 / 256,
                 kSlowBin = 11025.0 / 512 / 2048;
constexpr double kFastRow = 512.0 / 11025, kNormalRow = 1024.0 / 11025, kSlowRow = 2048.0 / 11025;
constexpr double kSomeUtc = 1765861200;  // 2025-12-16 05:00:00 UTC

// Rows of a quiet band: level 20, the search window's yellow markers, and a
// bright column where rows [from, to) carry a tone.
std::vector<WaterfallRow> Band(int n, int column = -1, int from = 0, int to = 0) {
  std::vector<WaterfallRow> rows(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    WaterfallRow& r = rows[static_cast<size_t>(i)];
    r.fill(20);
    for (int m : {88, 89, 166, 167}) r[m] = 0;
    if (i >= from && i < to && column >= 0) r[static_cast<size_t>(column)] = 255;
  }
  return rows;
}

int Luma(QRgb c) {
  return (qRed(c) * 3 + qGreen(c) * 6 + qBlue(c)) / 10;
}

// The position at which a value falls between the ticks (linear), or NaN.
double Between(const std::vector<PictureLayout::Tick>& ticks, double value) {
  for (size_t i = 0; i + 1 < ticks.size(); ++i) {
    const double a = ticks[i].value, b = ticks[i + 1].value;
    if ((value - a) * (value - b) <= 0 && a != b)
      return ticks[i].at + (value - a) / (b - a) * (ticks[i + 1].at - ticks[i].at);
  }
  return NAN;
}

// Ticks at a common step, each at a multiple of it; round is what the step
// must be.
void ExpectRoundSteps(const std::vector<PictureLayout::Tick>& ticks, const std::string& what,
                      const std::function<bool(double)>& round) {
  ASSERT_GE(ticks.size(), 3u) << what;
  const double step = std::fabs(ticks[1].value - ticks[0].value);
  EXPECT_TRUE(round(step)) << what << ": step " << step;
  for (size_t i = 1; i < ticks.size(); ++i) {
    EXPECT_NEAR(std::fabs(ticks[i].value - ticks[i - 1].value), step, step * 1e-6) << what;
    const double k = ticks[i].value / step;
    EXPECT_NEAR(k, std::round(k), 1e-6) << what << ": " << ticks[i].value;
  }
}

// Frequencies: 1, 2 or 5 times a power of ten.
bool DecimalStep(double step) {
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  return std::fabs(mantissa - 1) < 1e-6 || std::fabs(mantissa - 2) < 1e-6 ||
         std::fabs(mantissa - 5) < 1e-6;
}

// Times: seconds and minutes that divide a minute or an hour, whole hours.
bool ClockStep(double step) {
  for (double s : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800})
    if (step == s) return true;
  return false;
}

// A tone drawn at a known column and time lies where the two scales, read
// between their ticks, put its frequency and time; the ticks are at round
// values, their marks are drawn, and each label says its value.
TEST(WaterfallPicture, ScalesReadWhatTheWaterfallShows) {
  struct Case {
    const char* name;
    double binHz, rowSeconds;
    int rows;
    bool utc;
    std::optional<PictureDial> dial;
    int column, row;  // the tone
  };
  const Case cases[] = {
      {"fast file", kFastBin, kFastRow, 2000, false, std::nullopt, 150, 1000},
      {"normal USB", kNormalBin, kNormalRow, 600, true,
       PictureDial{474000, Sideband::kUpper, "USB"}, 40, 300},
      {"slow LSB", kSlowBin, kSlowRow, 3500, true, PictureDial{14070000, Sideband::kLower, "LSB"},
       200, 2000},
      {"fast, ten minutes", kFastBin, kFastRow, 13000, true, std::nullopt, 60, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<WaterfallRow> rows = Band(c.rows, c.column, c.row, c.row + 33);
    WaterfallPicture p;
    p.rows = rows;
    p.firstColumnHz = 800 - 128 * c.binHz;
    p.hzPerColumn = c.binHz;
    p.secondsPerRow = c.rowSeconds;
    p.utc = c.utc;
    p.startSeconds = c.utc ? kSomeUtc : 0;
    p.dial = c.dial;
    p.speed = "Fast";
    p.centreHz = 800;
    PictureLayout layout;
    const QImage img = DrawWaterfallPicture(p, &layout);
    ASSERT_FALSE(img.isNull());
    ExpectRoundSteps(layout.frequencyTicks, "frequency", DecimalStep);
    ExpectRoundSteps(layout.timeTicks, "time", ClockStep);
    EXPECT_LE(layout.waterfall.height(), 1200);

    // Where the scales put the tone.
    const double audio = p.firstColumnHz + (c.column + 0.5) * c.binHz;
    const double scale = c.dial ? *RadioFrequencyHz(c.dial->hz, c.dial->sideband, audio) : audio;
    const double t = p.startSeconds + (c.row + 16.5) * c.rowSeconds;
    const double x = Between(layout.frequencyTicks, scale), y = Between(layout.timeTicks, t);
    ASSERT_FALSE(std::isnan(x)) << scale;
    ASSERT_FALSE(std::isnan(y)) << t;
    const int xi = static_cast<int>(std::lround(x)), yi = static_cast<int>(std::lround(y));
    EXPECT_GT(Luma(img.pixel(xi, yi)), 200) << "no tone at " << xi << "," << yi;
    EXPECT_LT(Luma(img.pixel(xi + 12, yi)), 100);
    EXPECT_LT(Luma(img.pixel(xi, yi + 30)), 100);

    for (const auto& tick : layout.frequencyTicks) {
      EXPECT_LT(Luma(img.pixel(tick.at, layout.waterfall.top() - 4)), 90) << "no mark";
      EXPECT_NEAR(std::stod(QString::fromStdString(tick.text).remove(' ').toStdString()),
                  tick.value, 1e-9);
    }
    for (const auto& tick : layout.timeTicks) {
      EXPECT_LT(Luma(img.pixel(layout.waterfall.left() - 4, tick.at)), 90) << "no mark";
      std::tm tm{};
      const std::time_t whole = static_cast<std::time_t>(tick.value);
      gmtime_r(&whole, &tm);
      char want[32];
      if (c.utc) {
        std::snprintf(want, sizeof want, tick.text.size() == 5 ? "%02d:%02d" : "%02d:%02d:%02d",
                      tm.tm_hour, tm.tm_min, tm.tm_sec);
      } else {
        std::snprintf(want, sizeof want, "%ld:%02ld", whole / 60, whole % 60);
      }
      EXPECT_EQ(tick.text, want);
    }
    // The caption names the span; a live one its UTC times.
    EXPECT_NE(layout.caption.find(c.utc ? "2025-12-16 05:00:00 to " : "from 0:00"),
              std::string::npos)
        << layout.caption;
    if (c.dial) {
      EXPECT_NE(
          layout.caption.find(
              " Hz (" +
              std::string(c.dial->sideband == Sideband::kUpper ? "474 800.0" : "14 069 200.0") +
              " Hz)"),
          std::string::npos)
          << layout.caption;
    }
    test::SaveShot(img, QString("picture_") + QString(c.name).replace(' ', '_').remove(','));
  }
}

// Many labels of three signals, crowded in time and some too long for the
// room beside their trace: none covers another or leaves the waterfall, each
// sits beside its own trace, a cut one ends in "...", and every label in the
// span is placed or counted as left out. With room, every label is placed
// whole at its own time.
TEST(WaterfallPicture, LabelsNeverOverlapAndSitBesideTheirSignal) {
  const std::vector<WaterfallRow> rows = Band(1500);
  WaterfallPicture p;
  p.rows = rows;
  p.hzPerColumn = kFastBin;
  p.firstColumnHz = 800 - 128 * kFastBin;
  p.secondsPerRow = kFastRow;
  const double span = 1500 * kFastRow;
  const double centres[] = {p.firstColumnHz + 12 * kFastBin, 800, p.firstColumnHz + 240 * kFastBin};
  std::mt19937 rng(7);
  for (int i = 0; i < 80; ++i) {
    const int length = 1 + static_cast<int>(rng() % 40);
    std::string text;
    for (int k = 0; k < length; ++k) text.push_back(static_cast<char>(' ' + 1 + rng() % 63));
    // Clusters: most labels within a few seconds of one of five moments.
    const double t = (static_cast<double>(rng() % 5) + 0.5) * span / 5 + (rng() % 40) * 0.1;
    p.labels.push_back({t, centres[rng() % 3], text});
  }
  p.labels.push_back({span + 100, 800, "AFTER THE SPAN"});
  p.labels.push_back({10, 800, ""});
  PictureLayout layout;
  const QImage img = DrawWaterfallPicture(p, &layout);
  test::SaveShot(img, "picture_crowded_labels");

  EXPECT_EQ(layout.placed.size() + layout.dropped, 80u);
  EXPECT_GT(layout.placed.size(), 40u);
  const double half = 25 * 3;  // the trace: 8 tone steps of 3 columns, and one, either side
  for (size_t i = 0; i < layout.placed.size(); ++i) {
    const auto& a = layout.placed[i];
    const PictureLabel& label = p.labels[a.label];
    EXPECT_TRUE(layout.waterfall.contains(a.box)) << a.text;
    for (size_t j = i + 1; j < layout.placed.size(); ++j)
      EXPECT_FALSE(a.box.intersects(layout.placed[j].box))
          << a.text << " / " << layout.placed[j].text;
    const double x = layout.waterfall.left() + (label.audioHz - p.firstColumnHz) / kFastBin * 3;
    EXPECT_TRUE(a.box.left() >= x + half || a.box.right() <= x - half) << a.text;
    if (a.text != label.text) {
      ASSERT_GE(a.text.size(), 3u);
      EXPECT_EQ(a.text.substr(a.text.size() - 3), "...");
      EXPECT_EQ(label.text.rfind(a.text.substr(0, a.text.size() - 3), 0), 0u) << a.text;
    }
    // Drawn: the label's own colour and white text inside its box.
    int white = 0;
    for (int y = a.box.top() + 2; y < a.box.bottom() - 1; ++y) {
      for (int xx = a.box.left() + 2; xx < a.box.right() - 1; ++xx)
        white += Luma(img.pixel(xx, y)) > 200;
    }
    EXPECT_GT(white, 0) << a.text;
    EXPECT_EQ(img.pixel(a.box.left() + 1, a.box.top() + 1), qRgb(0, 44, 36));
  }

  // Room enough: each whole, at its time, on the right of its trace.
  p.labels = {{10, 800, "CQ CQ DE"}, {40, 800, "<B>X</B> & \"Q\""}, {60, 760, "73"}};
  DrawWaterfallPicture(p, &layout);
  ASSERT_EQ(layout.placed.size(), 3u);
  EXPECT_EQ(layout.dropped, 0u);
  for (const auto& placed : layout.placed) {
    const PictureLabel& label = p.labels[placed.label];
    EXPECT_EQ(placed.text, label.text);
    const double y = layout.waterfall.top() + (span - label.seconds) / layout.secondsPerPixel;
    EXPECT_NEAR(placed.box.center().y(), y, 1.5) << label.text;
    EXPECT_NEAR(placed.box.left(),
                layout.waterfall.left() + (label.audioHz - p.firstColumnHz) / kFastBin * 3 + half,
                10);
  }
}

// Ten minutes at Fast fold eleven rows into each pixel row: one symbol's
// tone still shows, and the search window's markers stay yellow.
TEST(WaterfallPicture, FoldedRowsKeepAShortToneAndTheMarkers) {
  const std::vector<WaterfallRow> rows = Band(13000, 100, 6000, 6032);
  WaterfallPicture p;
  p.rows = rows;
  p.hzPerColumn = kFastBin;
  p.secondsPerRow = kFastRow;
  PictureLayout layout;
  const QImage img = DrawWaterfallPicture(p, &layout);
  const QRect& w = layout.waterfall;
  const int x = w.left() + 100 * 3 + 1;
  const int y = w.top() + static_cast<int>((13000 - 6016) * kFastRow / layout.secondsPerPixel);
  EXPECT_GT(Luma(img.pixel(x, y)), 200);
  EXPECT_LT(Luma(img.pixel(x, y + 20)), 100);
  for (int yy = w.top(); yy < w.bottom(); yy += 37)
    EXPECT_EQ(img.pixel(w.left() + 88 * 3 + 1, yy), qRgb(255, 255, 0)) << yy;
}

// The PNG's text chunks as they are stored, by keyword: their type and text
// (Latin-1 for tEXt and zTXt, UTF-8 for iTXt, as PNG defines them). Read
// here rather than by Qt's reader, which folds the texts' white space.
std::map<std::string, std::pair<std::string, std::string>> TextChunks(const QByteArray& png) {
  std::map<std::string, std::pair<std::string, std::string>> chunks;
  for (qsizetype i = 8; i + 8 <= png.size();) {
    const auto* b = reinterpret_cast<const unsigned char*>(png.constData() + i);
    const qsizetype n = qsizetype(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
    const std::string type(png.constData() + i + 4, 4);
    const QByteArray body = png.mid(i + 8, n);
    const qsizetype nul = body.indexOf('\0');
    const std::string key = body.left(nul).toStdString();
    QByteArray value;
    if (type == "tEXt") {
      value = QString::fromLatin1(body.mid(nul + 1)).toUtf8();
    } else if (type == "zTXt") {
      // Method byte, then zlib data; qUncompress wants a size hint first.
      value =
          QString::fromLatin1(qUncompress(QByteArray("\0\0\0\1", 4) + body.mid(nul + 2))).toUtf8();
    } else if (type == "iTXt") {
      // Compression flag and method, language tag, translated keyword.
      const bool compressed = body[nul + 1] != 0;
      qsizetype at = body.indexOf('\0', nul + 3);
      at = body.indexOf('\0', at + 1);
      value = body.mid(at + 1);
      if (compressed) value = qUncompress(QByteArray("\0\0\0\1", 4) + value);
    }
    if (type == "tEXt" || type == "zTXt" || type == "iTXt")
      chunks[key] = {type, value.toStdString()};
    i += 12 + n;
  }
  return chunks;
}

// Text chunks hold the text exactly, less control characters and bytes that
// are not UTF-8; Latin-1 text goes into tEXt (or zTXt), other text into iTXt.
TEST(PictureFile, TextChunksHoldTheTextExactlyLessControls) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"<B>X</B> & \"Q\" 'A'", "<B>X</B> & \"Q\" 'A'"},
      {"two  spaces\tand\na line", "two  spacesanda line"},
      {"bell\x07 del\x7f nel\xc2\x85", "bell del nel"},
      {"\xc5\x81\xc3\xb3\x64\xc5\xba JO91", "\xc5\x81\xc3\xb3\x64\xc5\xba JO91"},
      {"bad \xff\xfe utf \xc0\xaf 8 \xed\xa0\x80 end \xe2\x82", "bad  utf  8  end "},
  };
  for (const Case& c : cases) EXPECT_EQ(PngText(c.in), c.out) << c.in;

  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(Qt::blue);
  PictureText text;
  text.title = "\xc5\x81\xc3\xb3\x64\xc5\xba \x01station";
  text.description = "Fast, centre 800.00 Hz, 2025-12-16 05:00:00 to 05:10:00 UTC (10 min)";
  text.comment = "<B>X</B> & \"Q\"  73";
  text.created = kSomeUtc;
  QByteArray png;
  std::string error;
  ASSERT_TRUE(EncodePng(img, text, &png, &error)) << error;
  auto chunks = TextChunks(png);
  EXPECT_EQ(chunks["Title"], std::make_pair(std::string("iTXt"),
                                            std::string("\xc5\x81\xc3\xb3\x64\xc5\xba station")));
  EXPECT_EQ(chunks["Comment"].second, text.comment);
  EXPECT_NE(chunks["Comment"].first, "iTXt");
  EXPECT_EQ(chunks["Description"].second, text.description);
  EXPECT_EQ(chunks["Creation Time"].second, "Tue, 16 Dec 2025 05:00:00 GMT");
  EXPECT_EQ(chunks["Software"].second.rfind("Zerun ", 0), 0u);
  EXPECT_EQ(chunks.size(), 5u);
}

// A file is replaced whole or not at all; a failure names the file and the
// reason and leaves no temporary file behind.
TEST(PictureFile, FilesAreReplacedWholeOrNotAtAll) {
  ScratchDir d;
  std::string error;
  ASSERT_TRUE(WriteFileReplacing(d / "a.png", QByteArray("new"), &error)) << error;
  EXPECT_EQ(ReadFile(d / "a.png"), "new");
  EXPECT_FALSE(WriteFileReplacing(d / "missing/a.png", QByteArray("x"), &error));
  EXPECT_EQ(error, "cannot write " + d / "missing/a.png" + ": No such file or directory");
  // A folder where the file would go: the rename fails, nothing is left.
  std::filesystem::create_directories(d / "taken");
  EXPECT_FALSE(WriteFileReplacing(d / "taken", QByteArray("x"), &error));
  EXPECT_NE(error.find("cannot write " + d / "taken" + ": "), std::string::npos) << error;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(d.Path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "taken"}));
}

// Only the oldest of the folder's own grabs go; nothing else is touched.
TEST(GrabFolder, PruningRemovesOnlyTheOldestOfItsOwnGrabs) {
  ScratchDir d;
  const std::vector<std::string> ours = {GrabFileName(kSomeUtc), GrabFileName(kSomeUtc + 600),
                                         GrabFileName(kSomeUtc + 1200),
                                         GrabFileName(kSomeUtc + 86400 * 40)};
  EXPECT_EQ(ours[0], "zerun-20251216-050000Z.png");
  const std::vector<std::string> others = {
      "zerun-old.png", "zerun-20251216-050000Z.png.bak",  "zerun-20251216-050000z.png",
      "photo.png",     ".zerun-20251216-050000Z.png.tmp", "zerun-2025121-0500000Z.png",
      "index.html",    "zerun-20251216-05000aZ.png"};
  for (const std::string& n : ours) WriteFile(d / n, "png");
  for (const std::string& n : others) {
    WriteFile(d / n, "keep");
    EXPECT_FALSE(IsGrabFileName(n)) << n;
  }
  EXPECT_EQ(ListGrabs(d.Path().string()),
            (std::vector<std::string>{ours[3], ours[2], ours[1], ours[0]}));
  EXPECT_EQ(PruneGrabs(d.Path().string(), 2), "");
  EXPECT_EQ(ListGrabs(d.Path().string()), (std::vector<std::string>{ours[3], ours[2]}));
  for (const std::string& n : others) EXPECT_EQ(ReadFile(d / n), "keep") << n;

  // The folder: made when its parent exists; refused when it cannot be.
  std::string error;
  EXPECT_TRUE(PrepareGrabFolder(d / "new", &error)) << error;
  EXPECT_TRUE(std::filesystem::is_directory(d / "new"));
  EXPECT_FALSE(PrepareGrabFolder(d / "no/such", &error));
  EXPECT_EQ(error, "cannot make the grab folder " + d / "no/such" + ": No such file or directory");
  EXPECT_FALSE(PrepareGrabFolder(d / "photo.png", &error));
  EXPECT_EQ(error, "the grab folder " + d / "photo.png" + " is not a folder");
}

// Every tag of the page is one of its own: a station's text and the
// operator's caption appear only as text, whatever markup they hold.
TEST(GrabFolder, ThePageShowsHostileTextOnlyAsText) {
  const std::string hostile[] = {"<B>X</B> & \"Q\"", "<script>alert(1)</script>",
                                 "\" onerror=\"alert(1)", "<a href=\"http://x\">Y</a>",
                                 "&amp; &#60; ' <!-- <img src=x>"};
  GrabPage page;
  page.station = hostile[1];
  page.periodSeconds = 6;
  page.nextGrab = kSomeUtc + 6;
  for (int i = 0; i < 5; ++i)
    page.grabs.push_back({GrabFileName(kSomeUtc - 6 * i), hostile[i], hostile[(i + 1) % 5]});
  page.grabs.push_back({GrabFileName(kSomeUtc - 60), "", ""});  // of an earlier run
  page.recent = hostile[2] + "\n" + hostile[3] + "\n";
  const std::string html = GrabPageHtml(page);
  static const QRegularExpression tag("<(/?)([a-zA-Z0-9!]+)");
  const std::set<QString> allowed = {
      "!DOCTYPE", "html", "head", "meta",       "title", "style", "body", "h1",     "h2", "p",
      "figure",   "a",    "img",  "figcaption", "br",    "span",  "div",  "footer", "pre"};
  std::map<QString, int> count;
  for (auto m = tag.globalMatch(QString::fromStdString(html)); m.hasNext();) {
    const QString name = m.next().captured(2);
    EXPECT_TRUE(allowed.count(name)) << name.toStdString();
    ++count[name];
  }
  EXPECT_EQ(count["a"], 2 * 6);  // opened and closed, one per grab
  EXPECT_EQ(count["img"], 6);
  EXPECT_EQ(count["meta"], 4);  // charset, the page's policy, reload, viewport
  for (const std::string& h : hostile) EXPECT_NE(html.find(HtmlEscaped(h)), std::string::npos) << h;
  EXPECT_EQ(html.find("onerror=\""), std::string::npos);
  // Links by name only, latest first; the reload at the period, the next grab.
  EXPECT_NE(html.find("<a href=\"zerun-20251216-050000Z.png\"><img src=\"zerun-20251216-050000Z"),
            std::string::npos);
  EXPECT_LT(html.find("050000Z.png"), html.find("045954Z.png"));
  EXPECT_NE(html.find("<meta http-equiv=\"refresh\" content=\"6\">"), std::string::npos);
  EXPECT_NE(html.find("Next grab at 05:00:06 UTC"), std::string::npos);
  EXPECT_NE(html.find("Up to 2025-12-16 04:59:00 UTC"), std::string::npos);

  page.nextGrab = 0;
  page.endedAt = kSomeUtc + 3;
  const std::string ended = GrabPageHtml(page);
  EXPECT_EQ(ended.find("refresh"), std::string::npos);
  EXPECT_NE(ended.find("Reception ended at 2025-12-16 05:00:03 UTC"), std::string::npos);
}

// Grabs at whole multiples of the period, pruned, with a page; a folder that
// goes away is told once and reception's side never waits; the end brings a
// last grab and a page that no longer reloads.
TEST(WaterfallGrabber, GrabsOnTimeAndTellsOfAFolderThatFails) {
  ScratchDir d;
  const std::string dir = d / "grabs";
  std::string error;
  ASSERT_TRUE(PrepareGrabFolder(dir, &error)) << error;
  std::vector<std::string> told;
  WaterfallGrabber g({dir, 6.0, 2, "<i>ST</i>"}, [&](const std::string& t) { told.push_back(t); });
  g.SetScale({800 - 128 * kFastBin, kFastBin, kFastRow, "Fast", 800, std::nullopt});
  g.SetLabelSource([] { return std::vector<PictureLabel>{{kSomeUtc + 2, 800, "<B>X</B>"}}; });
  double now = kSomeUtc + 0.2;
  g.Start(now);
  EXPECT_EQ(g.NextGrab(), kSomeUtc + 6);
  EXPECT_NE(ReadFile(dir + "/index.html").find("Next grab at 05:00:06 UTC"), std::string::npos);
  const std::vector<WaterfallRow> rows = Band(1, 128, 0, 1);
  // Rows every 46 ms of the clock; polls every few rows, as listen does.
  // A grab is written well within its period, as on a disk of any speed.
  auto settle = [&] {
    while (g.Writing()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g.Poll(now);
  };
  auto run = [&](double until) {
    for (; now < until; now += kFastRow) {
      g.AddRow(rows[0].data(), now);
      g.Poll(now);
      settle();
    }
  };
  run(kSomeUtc + 19);
  settle();
  EXPECT_EQ(ListGrabs(dir),
            (std::vector<std::string>{"zerun-20251216-050018Z.png", "zerun-20251216-050012Z.png"}));
  QImage grab(QString::fromStdString(dir + "/zerun-20251216-050018Z.png"));
  EXPECT_FALSE(grab.isNull());
  const std::string page = ReadFile(dir + "/index.html");
  EXPECT_NE(page.find(" to 05:00:18 UTC (6 s)"), std::string::npos) << page;
  EXPECT_NE(page.find("&lt;i&gt;ST&lt;/i&gt;"), std::string::npos);
  EXPECT_TRUE(told.empty()) << told.front();

  // The folder goes: told once, reception goes on; back: told once more.
  std::filesystem::rename(dir, dir + ".away");
  run(kSomeUtc + 37);
  settle();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "waterfall grab: cannot write " + dir +
                         "/zerun-20251216-050024Z.png: No such file or directory; reception goes "
                         "on, and the next grab is tried at 05:00:30 UTC");
  std::filesystem::rename(dir + ".away", dir);
  run(kSomeUtc + 43);
  settle();
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[1], "waterfall grabs are written again (" + dir + "/zerun-20251216-050042Z.png)");

  run(kSomeUtc + 44.5);
  g.Finish(now);
  const std::vector<std::string> left = ListGrabs(dir);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0], GrabFileName(now));
  const std::string last = ReadFile(dir + "/index.html");
  EXPECT_EQ(last.find("refresh"), std::string::npos);
  EXPECT_NE(last.find("Reception ended at"), std::string::npos);
  for (const auto& e : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(e.path().extension() == ".tmp", false) << e.path();
}

// A character takes the time and place of its last change; the text is cut
// into labels at pauses and at word ends, trimmed of spaces, each at the time
// and place its last character was read.
TEST(TextTimeline, CharactersKeepTheTimeTheySettledAndBreakIntoLabels) {
  TextTimeline t;
  t.RowShown(0, "CQ", 1, 800);
  t.RowShown(0, "CQ CX", 5, 801);
  t.RowShown(0, "CQ CQ DE", 9, 802);  // the X was read again as Q
  t.RowShown(0, "CQ CQ DE TEST", 30, 803);
  t.RowShown(1, "ABCDEFGHIJKLMNOP", 31, 804);  // the next row: one stream
  t.RowShown(3, "  73  ", 99, 805);            // after a blank row
  struct Case {
    double gap;
    size_t chars;
    std::vector<std::pair<double, std::string>> want;
  };
  const Case cases[] = {
      {100, 100, {{99, "CQ CQ DE TESTABCDEFGHIJKLMNOP  73"}}},
      {10, 100, {{9, "CQ CQ DE"}, {31, "TESTABCDEFGHIJKLMNOP"}, {99, "73"}}},
      {100,
       6,
       {{9, "CQ CQ"},
        {9, "DE"},
        {31, "TESTAB"},
        {31, "CDEFGH"},
        {31, "IJKLMN"},
        {31, "OP"},
        {99, "73"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<double, std::string>> got;
    for (const PictureLabel& l : t.Labels(c.gap, c.chars)) got.emplace_back(l.seconds, l.text);
    EXPECT_EQ(got, c.want) << c.gap << " " << c.chars;
  }
  EXPECT_EQ(t.Labels(100, 100)[0].audioHz, 805);
  // The Q that replaced the X took the later time and place: a pause of
  // four seconds falls before it.
  const std::vector<PictureLabel> split = t.Labels(3.5, 100);
  ASSERT_EQ(split.size(), 5u);
  EXPECT_EQ(split[2].text, "Q DE");
  EXPECT_EQ(split[2].seconds, 9);
  EXPECT_EQ(split[2].audioHz, 802);

  // Several signals at once: each its own text, time and place.
  SignalTexts band;
  band.SignalText(1, "CQ", 10, 700);
  band.SignalText(2, "TEST", 11, 900);
  band.SignalText(1, "CQ DE", 20, 701);
  const std::vector<PictureLabel> both = band.Labels(100, 12);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].text, "CQ DE");
  EXPECT_EQ(both[0].seconds, 20);
  EXPECT_EQ(both[0].audioHz, 701);
  EXPECT_EQ(both[1].text, "TEST");
  EXPECT_EQ(both[1].audioHz, 900);
}

}  // namespace
}  // namespace zerun
