#include "ui/waterfall_picture.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/utc_text.h"
#include "ui/fonts.h"

namespace zerun {
namespace {

// Each waterfall column is drawn this many pixels wide: 768 pixels for the
// 256 columns, room for text beside a trace.
constexpr int kColumnPixels = 3;
// A short run is stretched to at least this height, so that its labels fit.
constexpr int kMinWaterfallHeight = 240;
// The margins: time labels on the left; caption, frequency labels above;
// the level key below.
constexpr int kLeft = 74, kRight = 14, kPad = 8;
// A signal's trace reaches 8 tone steps of 3 columns either side of its
// centre; text starts a little beyond it.
constexpr double kTraceHalfColumns = 8 * 3 + 1;
constexpr int kLabelGap = 6;

const QColor kPaper{235, 237, 243};  // the dialogs' background
const QColor kInk{0, 0, 128};        // navy, as the window's text rows
const QColor kTickInk{40, 40, 70};
// Labels: opaque, in colours the waterfall's palette (blues, white and the
// marker yellow) never takes, so that they stand apart from any trace.
const QColor kLabelFill{0, 44, 36};
const QColor kLabelEdge{120, 220, 190};
const QColor kLabelText{255, 255, 255};

QString Q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// "45 s", "2 min 35 s", "10 min", "1 h 20 min".
std::string SpanText(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  char buf[64];
  if (s < 60) {
    std::snprintf(buf, sizeof buf, "%ld s", s);
  } else if (s < 3600) {
    if (s % 60 == 0) {
      std::snprintf(buf, sizeof buf, "%ld min", s / 60);
    } else {
      std::snprintf(buf, sizeof buf, "%ld min %ld s", s / 60, s % 60);
    }
  } else if (s / 60 % 60 == 0) {
    std::snprintf(buf, sizeof buf, "%ld h", s / 3600);
  } else {
    std::snprintf(buf, sizeof buf, "%ld h %ld min", s / 3600, s / 60 % 60);
  }
  return buf;
}

// A frequency with the given decimals; radio frequencies (from 10 kHz) have
// their thousands apart: "474 200.5".
std::string HzText(double hz, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, hz);
  std::string s = buf;
  if (std::fabs(hz) < 10000) return s;
  size_t end = s.find('.');
  if (end == std::string::npos) end = s.size();
  const size_t first = s[0] == '-' ? 1 : 0;
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (i > first && i < end && (end - i) % 3 == 0) out += ' ';
    out += s[i];
  }
  return out;
}

// Decimals that show a multiple of step exactly (step from 1, 2, 5 x 10^n).
int DecimalsOf(double step) {
  return std::max(0, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
}

// The radio (or audio) frequency at an audio frequency.
double ScaleHz(const WaterfallPicture& p, double audioHz) {
  if (!p.dial) return audioHz;
  return RadioFrequencyHz(p.dial->hz, p.dial->sideband, audioHz).value_or(audioHz);
}

// The audio frequency at a scale frequency: the inverse of ScaleHz.
double AudioHz(const WaterfallPicture& p, double scaleHz) {
  if (!p.dial) return scaleHz;
  return p.dial->sideband == Sideband::kLower ? p.dial->hz - scaleHz : scaleHz - p.dial->hz;
}

// One pixel row of several waterfall rows: the root mean square of their
// levels; a column that is a marker (palette entry 0) in most of them stays
// a marker.
void CombineRows(std::span<const WaterfallRow> rows, uint8_t* out) {
  const size_t n = rows.size();
  for (int x = 0; x < WaterfallBitmap::kWidth; ++x) {
    size_t markers = 0;
    double sum = 0.0;
    for (const WaterfallRow& r : rows) {
      const double v = r[x];
      if (r[x] == 0) ++markers;
      sum += v * v;
    }
    if (2 * markers >= n) {
      out[x] = 0;
    } else {
      const double rms = std::sqrt(sum / static_cast<double>(n - markers));
      out[x] = static_cast<uint8_t>(std::clamp(std::lround(rms), 1L, 255L));
    }
  }
}

// The waterfall as an 8-bit palette image, newest row at the top, rowsPerPixel
// rows to each of its lines (the oldest line may hold fewer).
QImage WaterfallImage(std::span<const WaterfallRow> rows, int rowsPerPixel) {
  const int n = static_cast<int>(rows.size());
  const int h = std::max(1, (n + rowsPerPixel - 1) / rowsPerPixel);
  QImage img(WaterfallBitmap::kWidth, h, QImage::Format_Indexed8);
  QList<QRgb> table;
  for (const Rgb& c : WaterfallPalette()) table.push_back(qRgb(c.r, c.g, c.b));
  img.setColorTable(table);
  img.fill(1);
  for (int y = 0; y < h && n > 0; ++y) {
    const int newest = n - 1 - y * rowsPerPixel;
    const int oldest = std::max(0, newest - rowsPerPixel + 1);
    CombineRows(rows.subspan(static_cast<size_t>(oldest), static_cast<size_t>(newest - oldest + 1)),
                img.scanLine(y));
  }
  return img;
}

// Steps of a time scale, seconds.
constexpr double kTimeSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};

std::string TimeTickText(double t, double step, bool utc) {
  if (utc) return UtcText(t, step >= 60 ? "%H:%M" : "%H:%M:%S");
  const long s = std::lround(t);
  char buf[32];
  if (s >= 3600 || step >= 3600) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  }
  return buf;
}

struct Geometry {
  QRect plot;
  double spp = 1.0;    // seconds per pixel row
  double endT = 0.0;   // the clock at the top edge: the end of the newest row
  double lowHz = 0.0;  // audio frequency at the left edge
  double hzPerPixel = 1.0;

  double X(double audioHz) const { return plot.left() + (audioHz - lowHz) / hzPerPixel; }
  double Y(double t) const { return plot.top() + (endT - t) / spp; }
};

class Painter {
 public:
  Painter(const WaterfallPicture& p, PictureLayout* layout) : p_(p), out_(layout) {}

  QImage Draw();

 private:
  int CaptionHeight(int width) const;
  void DrawCaption(QPainter& g, int width);
  void DrawFrequencyScale(QPainter& g);
  void DrawTimeScale(QPainter& g);
  void DrawLevelKey(QPainter& g, int top);
  void DrawLabels(QPainter& g);

  const WaterfallPicture& p_;
  PictureLayout* out_;
  Geometry geo_;
  QFont title_ = LabelFont(11);
  QFont small_ = MonoFont(9);
  QFont text_ = MonoFont(11);
};

int Painter::CaptionHeight(int width) const {
  QFontMetrics title(title_), small(small_);
  const QRect r = title.boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap,
                                     Q(p_.station.empty() ? "Zerun" : p_.station));
  return r.height() + small.height() + 4;
}

void Painter::DrawCaption(QPainter& g, int width) {
  g.setPen(kInk);
  g.setFont(title_);
  const QString station = Q(p_.station.empty() ? "Zerun" : p_.station);
  QRect area(kPad, kPad, width, 1000);
  const QRect used = g.boundingRect(area, Qt::TextWordWrap, station);
  g.drawText(area, Qt::TextWordWrap, station);
  g.setFont(small_);
  const std::string line = PictureCaptionLine(p_);
  if (out_) out_->caption = line;
  QFontMetrics fm(small_);
  g.drawText(QRect(kPad, used.bottom() + 3, width, fm.height()), Qt::AlignLeft,
             fm.elidedText(Q(line), Qt::ElideRight, width));
}

void Painter::DrawFrequencyScale(QPainter& g) {
  const QRect& r = geo_.plot;
  const double a = ScaleHz(p_, geo_.lowHz);
  const double b = ScaleHz(p_, geo_.lowHz + r.width() * geo_.hzPerPixel);
  const double lo = std::min(a, b), hi = std::max(a, b);
  QFontMetrics fm(small_);
  // The finest step from 1, 2, 5 x 10^n whose labels stand apart.
  double step = 0.0;
  for (double decade = 1e-3; step == 0.0 && decade < 1e7; decade *= 10) {
    for (double m : {1.0, 2.0, 5.0}) {
      const double s = m * decade;
      const double widest = std::max(fm.horizontalAdvance(Q(HzText(lo, DecimalsOf(s)))),
                                     fm.horizontalAdvance(Q(HzText(hi, DecimalsOf(s)))));
      const double pixels = s / (hi - lo) * r.width();
      if (pixels >= widest + 24) {
        step = s;
        break;
      }
    }
  }
  if (step == 0.0) return;
  const int decimals = DecimalsOf(step);
  g.setFont(small_);
  // Minor ticks at a fifth (or half, for a step of 2) of the step.
  const double minor =
      step / (std::fabs(step / std::pow(10, std::floor(std::log10(step))) - 2) < 0.01 ? 4 : 5);
  for (double v = std::ceil(lo / minor - 1e-9) * minor; v <= hi + 1e-9; v += minor) {
    const int x = static_cast<int>(std::lround(geo_.X(AudioHz(p_, v))));
    if (x < r.left() || x > r.right()) continue;
    const double k = v / step;
    const bool major = std::fabs(k - std::round(k)) < 1e-6;
    g.setPen(kTickInk);
    g.drawLine(x, r.top() - 1, x, r.top() - (major ? 7 : 4));
    if (!major) continue;
    const std::string text = HzText(std::round(k) * step, decimals);
    const int w = fm.horizontalAdvance(Q(text));
    const int left = std::clamp(x - w / 2, kPad, r.right() + kRight - w);
    g.setPen(kInk);
    g.drawText(left, r.top() - 9 - fm.descent(), Q(text));
    if (out_) out_->frequencyTicks.push_back({std::round(k) * step, x, text});
  }
  // What the scale reads, at its left.
  std::string unit = "audio Hz";
  if (p_.dial) {
    unit =
        "Hz, " +
        (p_.dial->mode.empty() ? std::string(p_.dial->sideband == Sideband::kLower ? "LSB" : "USB")
                               : p_.dial->mode) +
        " dial " + HzText(p_.dial->hz, 1);
  }
  g.setPen(kInk);
  g.drawText(QRect(kPad, r.top() - 9 - fm.height() * 2, r.right(), fm.height()), Qt::AlignLeft,
             Q(unit));
}

void Painter::DrawTimeScale(QPainter& g) {
  const QRect& r = geo_.plot;
  const double top = geo_.endT, bottom = geo_.endT - r.height() * geo_.spp;
  QFontMetrics fm(small_);
  double step = kTimeSteps[std::size(kTimeSteps) - 1];
  for (double s : kTimeSteps) {
    if (s / geo_.spp >= 4 * fm.height()) {
      step = s;
      break;
    }
  }
  g.setFont(small_);
  const double minor = step >= 60 && std::fmod(step, 300) == 0 ? step / 5 : step / 2;
  for (double t = std::ceil(bottom / minor - 1e-9) * minor; t <= top + 1e-9; t += minor) {
    const int y = static_cast<int>(std::lround(geo_.Y(t)));
    if (y < r.top() || y > r.bottom() + 1) continue;
    const double k = t / step;
    const bool major = std::fabs(k - std::round(k)) < 1e-6;
    g.setPen(kTickInk);
    g.drawLine(r.left() - 1, y, r.left() - (major ? 7 : 4), y);
    if (!major) continue;
    const std::string text = TimeTickText(std::round(k) * step, step, p_.utc);
    const int w = fm.horizontalAdvance(Q(text));
    const int base = std::clamp(y + fm.ascent() / 2 - 1, r.top() + fm.ascent(), r.bottom() + 1);
    g.setPen(kInk);
    g.drawText(r.left() - 10 - w, base, Q(text));
    if (out_) out_->timeTicks.push_back({std::round(k) * step, y, text});
  }
  // What the scale reads, above it.
  g.setPen(kInk);
  g.drawText(QRect(kPad, r.top() - 9 - fm.height(), kLeft - kPad, fm.height()), Qt::AlignLeft,
             p_.utc ? QStringLiteral("UTC") : QStringLiteral("min:s"));
}

void Painter::DrawLevelKey(QPainter& g, int top) {
  // The palette from 1 to 255, 256 pixels long, with the level against the
  // line's strongest tone in the search window (which draws at 255 / 1.1).
  QFontMetrics fm(small_);
  const int left = geo_.plot.left(), h = 10;
  const auto& palette = WaterfallPalette();
  for (int i = 1; i < 256; ++i) {
    g.fillRect(left + i, top, 1, h, QColor(palette[i].r, palette[i].g, palette[i].b));
  }
  g.setPen(kTickInk);
  g.drawRect(left, top - 1, 256, h + 1);
  g.setFont(small_);
  for (int db : {-20, -10, -6, -3}) {
    const int x = left + static_cast<int>(std::lround(255 * 1.1 * std::pow(10.0, db / 20.0)));
    if (x > left + 255) continue;
    g.setPen(kTickInk);
    g.drawLine(x, top + h, x, top + h + 3);
    const QString t = QString::number(db);
    g.setPen(kInk);
    g.drawText(x - fm.horizontalAdvance(t) / 2, top + h + 4 + fm.ascent(), t);
  }
  g.drawText(left + 256 + 12, top + fm.ascent(),
             QStringLiteral("level, dB against the line's strongest tone"));
  g.drawText(left + 256 + 12, top + fm.ascent() + fm.height(),
             QStringLiteral("yellow: the edges of the peak search window"));
}

// Labels are placed one by one, newest first (the top of the picture is read
// first), each beside its signal's trace: on the right if it fits, else on
// the left, moved up or down by whole label heights until it covers no label
// placed before; cut short with "..." where the waterfall's edge is near, and
// left as a lone "..." (or out) when there is no room at all.
void Painter::DrawLabels(QPainter& g) {
  const QRect& r = geo_.plot;
  QFontMetrics fm(text_);
  const int h = fm.height() + 4;
  const double half = kTraceHalfColumns * kColumnPixels;
  std::vector<size_t> order;
  for (size_t i = 0; i < p_.labels.size(); ++i) {
    const double y = geo_.Y(p_.labels[i].seconds);
    if (y >= r.top() - h / 2 && y <= r.bottom() + h / 2 && !p_.labels[i].text.empty())
      order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return p_.labels[a].seconds > p_.labels[b].seconds; });
  std::vector<QRect> taken;
  auto free = [&](const QRect& box) {
    if (!r.contains(box)) return false;
    const QRect grown = box.adjusted(-1, -1, 1, 1);
    return std::none_of(taken.begin(), taken.end(),
                        [&](const QRect& t) { return t.intersects(grown); });
  };
  g.setFont(text_);
  size_t dropped = 0;
  std::vector<QLine> lines;
  std::vector<std::pair<QRect, QString>> boxes;
  for (size_t i : order) {
    const PictureLabel& label = p_.labels[i];
    const double cx = std::clamp(geo_.X(label.audioHz), double(r.left()), double(r.right()));
    const int cy = static_cast<int>(std::lround(geo_.Y(label.seconds)));
    const QString full = Q(label.text);
    // Candidates: each side, then a lone "..."; each at offsets of whole
    // label heights, nearest first, older (down) before newer.
    std::optional<QRect> at;
    QString shown;
    bool right = true;
    for (int pass = 0; pass < 2 && !at; ++pass) {
      for (int side = 0; side < 2 && !at; ++side) {
        const bool onRight = side == 0;
        const int edge = static_cast<int>(onRight ? cx + half + kLabelGap : cx - half - kLabelGap);
        const int room = onRight ? r.right() - edge : edge - r.left();
        QString text = pass == 0 ? full : QStringLiteral("...");
        if (pass == 0 && fm.horizontalAdvance(text) + 8 > room) {
          if (room < fm.horizontalAdvance(QStringLiteral("XXXX...")) + 8) continue;
          // Cut at a character, keeping the three dots.
          while (text.size() > 1 && fm.horizontalAdvance(text + "...") + 8 > room) text.chop(1);
          text += "...";
        }
        const int w = fm.horizontalAdvance(text) + 8;
        if (w > room) continue;
        const int left = onRight ? edge : edge - w;
        const int top0 = std::clamp(cy - h / 2, r.top(), r.bottom() + 1 - h);
        for (int k : {0, 1, -1, 2, -2, 3, -3}) {
          const QRect box(left, top0 + k * (h + 2), w, h);
          if (free(box)) {
            at = box;
            shown = text;
            right = onRight;
            break;
          }
        }
      }
    }
    if (!at) {
      ++dropped;
      continue;
    }
    taken.push_back(*at);
    // A line from the box to the trace's edge at the time of reading.
    const int tx = static_cast<int>(std::lround(right ? cx + half : cx - half));
    lines.push_back({QPoint(tx, std::clamp(cy, r.top(), r.bottom())),
                     QPoint(right ? at->left() : at->right(), at->center().y())});
    boxes.push_back({*at, shown});
    if (out_) out_->placed.push_back({*at, shown.toStdString(), i});
  }
  // The lines first, so that no line crosses a label.
  g.setPen(QPen(kLabelEdge, 1));
  for (const QLine& l : lines) g.drawLine(l);
  for (const auto& [box, text] : boxes) {
    g.setPen(QPen(kLabelEdge, 1));
    g.setBrush(kLabelFill);
    g.drawRect(box.adjusted(0, 0, -1, -1));
    g.setPen(kLabelText);
    g.drawText(box.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignVCenter, text);
  }
  g.setBrush(Qt::NoBrush);
  if (out_) out_->dropped = dropped;
}

QImage Painter::Draw() {
  const int n = static_cast<int>(p_.rows.size());
  const int maxH = std::max(kMinWaterfallHeight, p_.maxWaterfallHeight);
  const int rowsPerPixel = std::max(1, (n + maxH - 1) / maxH);
  const int lines = std::max(1, (n + rowsPerPixel - 1) / rowsPerPixel);
  const int stretch =
      rowsPerPixel == 1 ? std::max(1, (kMinWaterfallHeight + lines - 1) / lines) : 1;
  const int plotW = WaterfallBitmap::kWidth * kColumnPixels;
  const int plotH = lines * stretch;
  const int width = kLeft + plotW + kRight;

  QFontMetrics small(small_);
  const int captionH = CaptionHeight(width - 2 * kPad);
  const int top = kPad + captionH + 8 + 2 * small.height() + 10;
  const int keyH = 10 + 4 + small.height() + kPad + 6;
  const int height = top + plotH + 8 + keyH;

  geo_.plot = QRect(kLeft, top, plotW, plotH);
  geo_.spp = p_.secondsPerRow * rowsPerPixel / stretch;
  geo_.endT = p_.startSeconds + n * p_.secondsPerRow;
  geo_.lowHz = p_.firstColumnHz;
  geo_.hzPerPixel = p_.hzPerColumn / kColumnPixels;
  if (out_) {
    *out_ = PictureLayout{};
    out_->waterfall = geo_.plot;
    out_->secondsPerPixel = geo_.spp;
  }

  QImage img(width, height, QImage::Format_RGB32);
  img.fill(kPaper);
  QPainter g(&img);
  g.setRenderHint(QPainter::TextAntialiasing);
  g.setRenderHint(QPainter::SmoothPixmapTransform, false);
  DrawCaption(g, width - 2 * kPad);
  // The waterfall, each column and row blown up without smoothing. Rows the
  // run did not fill (a picture of nothing) stay the darkest level.
  g.drawImage(geo_.plot, WaterfallImage(p_.rows, rowsPerPixel));
  g.setPen(kTickInk);
  g.drawRect(geo_.plot.adjusted(-1, -1, 0, 0));
  DrawFrequencyScale(g);
  DrawTimeScale(g);
  DrawLevelKey(g, geo_.plot.bottom() + 12);
  DrawLabels(g);
  return img;
}

}  // namespace

std::string PictureCaptionLine(const WaterfallPicture& p) {
  char centre[96];
  std::snprintf(centre, sizeof centre, "centre %.2f Hz", p.centreHz);
  std::string line = p.source.empty() ? "" : p.source + ": ";
  line += (p.speed.empty() ? std::string() : p.speed + ", ") + centre;
  if (p.dial) {
    if (const auto rf = RadioFrequencyHz(p.dial->hz, p.dial->sideband, p.centreHz))
      line += " (" + HzText(*rf, 1) + " Hz)";
  }
  const double span = static_cast<double>(p.rows.size()) * p.secondsPerRow;
  if (p.utc) {
    const double end = p.startSeconds + span;
    line +=
        ", " + UtcText(p.startSeconds, "%Y-%m-%d %H:%M:%S") + " to " +
        UtcText(end, UtcText(end, "%F") == UtcText(p.startSeconds, "%F") ? "%H:%M:%S"
                                                                         : "%Y-%m-%d %H:%M:%S") +
        " UTC (" + SpanText(span) + ")";
  } else {
    line += ", " + SpanText(span) + " from " + TimeTickText(p.startSeconds, 1, false);
    if (p.drawnAt > 0) line += ", drawn " + UtcText(p.drawnAt, "%Y-%m-%d %H:%M UTC");
  }
  return line;
}

QImage DrawWaterfallPicture(const WaterfallPicture& picture, PictureLayout* layout) {
  return Painter(picture, layout).Draw();
}

}  // namespace zerun
