/*
 * Keeps the waterfall lines and the decoded text on one clock, so that a saved picture can put the
 * text beside its trace. LineDrawn fills a bounded queue and decides when the picture starts over;
 * RowShown and SignalText file text under the time that Now gives. Save joins both into one
 * picture. The small functions at the top turn a station snapshot into the picture's values.
 */
#include "ui/window_picture.h"

#include "core/utc_text.h"
#include "ui/picture_file.h"

namespace zerun {
namespace {

// A gap this long in live lines is a new reception.
constexpr double kGapSeconds = 5.0;

}  // namespace

std::string SpeedCaption(const StationSnapshot& s) {
  return SpeedText(s.speed.speedSel, s.speed.turboDiv == 2, false);
}

double SecondsPerRow(const StationSnapshot& s) {
  return static_cast<double>(s.speed.blockLen) / kSampleRate;
}

double ReadingHz(const StationSnapshot& s) {
  return s.decoder == Decoder::kSequence && s.signalLocked ? s.signalCentreHz : s.rxCenterHz;
}

std::optional<PictureDial> DialOf(const StationSnapshot& s) {
  if (!s.dialKnown || s.dialSideband == Sideband::kUnknown) return std::nullopt;
  return PictureDial{s.dialHz, s.dialSideband, s.dialMode};
}

std::vector<PictureLabel> DecodedLabels(const TextTimeline& text, const StationSnapshot& s) {
  // With turboDiv 2 the pause shrinks to four symbolTime, as each symbol lasts half as long.
  return text.Labels(8.0 * s.speed.symbolTime / s.speed.turboDiv, 12);
}

std::vector<PictureLabel> DecodedLabels(const SignalTexts& text, const StationSnapshot& s) {
  return text.Labels(8.0 * s.speed.symbolTime / s.speed.turboDiv, 12);
}

double WindowPicture::Now() const {
  if (scale_.live) return UtcNow();
  // In playback the time is the audio drawn so far; counting dropped_ keeps it running on once the
  // queue is full.
  return static_cast<double>(dropped_ + rows_.size()) * scale_.blockLen / kSampleRate;
}

void WindowPicture::LineDrawn(const WaterfallBitmap& bitmap, const StationSnapshot& s) {
  const Scale now{!(s.wavPlayback || s.zerPlayback), s.displayLowHz, s.speed.binWidthHz,
                  s.speed.blockLen};
  const double utc = UtcNow();
  // A block count that runs backwards is taken as a new reception. The gap counts for live input
  // only, since the playback clock counts lines.
  if (!(now == scale_) || s.blocksCompleted < blocks_seen_ ||
      (now.live && !rows_.empty() && utc - last_utc_ > kGapSeconds)) {
    rows_.clear();
    dropped_ = 0;
    scale_ = now;
    // The text on the screen was read before: it stays out of the picture.
    text_ = std::make_unique<TextTimeline>();
    // The time -1e12 lies before startSeconds, so Save leaves these rows out of the comment.
    for (size_t i = 0; i < screen_.size(); ++i)
      text_->RowShown(scrolled_ + i, screen_[i], -1e12, 0);
  }
  blocks_seen_ = s.blocksCompleted;
  last_utc_ = utc;
  rows_.emplace_back();
  std::copy(bitmap.Row(0), bitmap.Row(0) + WaterfallBitmap::kWidth, rows_.back().begin());
  if (rows_.size() > kMaxRows) {
    rows_.pop_front();
    ++dropped_;
  }
}

void WindowPicture::RowShown(int row, const std::string& text, const StationSnapshot& s) {
  if (row < 0 || row >= static_cast<int>(screen_.size())) return;
  screen_[static_cast<size_t>(row)] = text;
  // Rows are numbered across scrolls: row 3 after 7 scrolls is 10, and after one more the same
  // text is row 2 and still 10.
  text_->RowShown(scrolled_ + static_cast<size_t>(row), text, Now(), ReadingHz(s));
}

void WindowPicture::SignalText(int signal, double audioHz, const std::string& settled) {
  signals_.SignalText(signal, settled, Now(), audioHz);
}

void WindowPicture::RowScrolledOff() {
  ++scrolled_;
  for (size_t i = 0; i + 1 < screen_.size(); ++i) screen_[i] = screen_[i + 1];
  screen_.back().clear();
}

bool WindowPicture::Save(const std::string& path, const StationSnapshot& s,
                         std::string* error) const {
  const std::vector<WaterfallRow> rows(rows_.begin(), rows_.end());
  WaterfallPicture p;
  p.rows = rows;
  p.firstColumnHz = scale_.lowHz;
  p.hzPerColumn = scale_.binHz;
  p.secondsPerRow = static_cast<double>(scale_.blockLen) / kSampleRate;
  p.utc = scale_.live;
  // The newest line ends at last_utc_, so 600 lines of 0.05 s start 30 s before it. In playback
  // the start is the audio time of the dropped lines.
  p.startSeconds = scale_.live ? last_utc_ - static_cast<double>(rows.size()) * p.secondsPerRow
                               : static_cast<double>(dropped_) * p.secondsPerRow;
  if (scale_.live) p.dial = DialOf(s);
  p.speed = SpeedCaption(s);
  p.centreHz = s.rxCenterHz;
  p.drawnAt = UtcNow();
  p.labels = DecodedLabels(*text_, s);
  for (PictureLabel& l : DecodedLabels(signals_, s)) p.labels.push_back(std::move(l));
  PictureText text;
  text.title = "Zerun waterfall";
  text.description = PictureCaptionLine(p);
  for (const PictureLabel& l : p.labels) {
    if (l.seconds >= p.startSeconds) text.comment += (text.comment.empty() ? "" : " ") + l.text;
  }
  text.created = p.drawnAt;
  return SavePicture(DrawWaterfallPicture(p), text, path, error);
}

}  // namespace zerun
