// The window's waterfall as a picture people can read: the window hands it
// each line the processing thread draws and each row the text screen shows,
// and "Save Waterfall Picture..." draws what it holds, since reception last
// started (at most kMaxRows lines), with scales, caption and the decoded
// text beside the signal's trace.
//
// Window thread only.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "station/station_controller.h"
#include "ui/text_timeline.h"
#include "ui/waterfall_picture.h"

namespace zerun {

// What a picture takes from the station: the speed as a caption names it
// ("Fast", "Normal Turbo"), the seconds of one waterfall line, where the
// single-signal decoder reads (the sequence decoder's signal when it follows
// one, else the receive centre), and the rig's dial in a sideband mode.
std::string SpeedCaption(const StationSnapshot& s);
double SecondsPerRow(const StationSnapshot& s);
double ReadingHz(const StationSnapshot& s);
std::optional<PictureDial> DialOf(const StationSnapshot& s);
// The decoded text in labels: a pause of four characters (eight symbols)
// or twelve characters end one. Of the screen's text, and of the signals'.
std::vector<PictureLabel> DecodedLabels(const TextTimeline& text, const StationSnapshot& s);
std::vector<PictureLabel> DecodedLabels(const SignalTexts& text, const StationSnapshot& s);

class WindowPicture {
 public:
  // About 31 minutes at Fast, an hour at Normal, two at Slow: 10 MB.
  static constexpr size_t kMaxRows = 40000;

  // The bitmap's new top line, with the station as it is now. A new
  // reception, speed, centre or input starts the picture afresh.
  void LineDrawn(const WaterfallBitmap& bitmap, const StationSnapshot& s);
  // The text screen: row (0..9) shows text; the screen scrolled up a row.
  void RowShown(int row, const std::string& text, const StationSnapshot& s);
  void RowScrolledOff();
  // A signal of the band (numbered by its reader) has settled text, all of
  // it so far; its centre is at audioHz.
  void SignalText(int signal, double audioHz, const std::string& settled);

  bool Empty() const { return rows_.empty(); }
  // Draws and writes the picture to path (PNG or JPEG, as its name says);
  // false with *error.
  bool Save(const std::string& path, const StationSnapshot& s, std::string* error) const;

 private:
  double Now() const;  // on the picture's clock

  struct Scale {
    bool live = true;
    float lowHz = 0, binHz = 0;
    int blockLen = 0;
    bool operator==(const Scale&) const = default;
  };
  Scale scale_;
  std::deque<WaterfallRow> rows_;
  size_t dropped_ = 0;                  // the oldest lines let go beyond kMaxRows
  uint64_t blocks_seen_ = 0;            // the reception's block count at the last line
  double last_utc_ = 0;                 // live: when the newest line came
  size_t scrolled_ = 0;                 // text rows scrolled off the screen so far
  std::array<std::string, 10> screen_;  // the text screen's rows
  std::unique_ptr<TextTimeline> text_ = std::make_unique<TextTimeline>();
  SignalTexts signals_;
};

}  // namespace zerun
