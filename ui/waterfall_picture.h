// A waterfall picture that people can read: the waterfall's rows in the
// window's palette, a frequency scale (audio Hz, or radio frequency when the
// dial is known) and a time scale with ticks at round values, a caption, a
// level key, and decoded text beside each signal's trace at the time it was
// read. The command-line tools (decode and listen --waterfall, listen's
// periodic grabs) and the window's "Save Waterfall Picture..." draw with it.
//
// Threads: any thread, each call on its own data (QImage and QPainter, no
// widgets); text needs the application's QGuiApplication to exist (the
// command-line tools make one on the offscreen platform).
#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/radio_frequency.h"
#include "core/waterfall_bitmap.h"

namespace zerun {

// One line of the waterfall as the processing thread draws it: palette
// indices, column 0 at the lowest frequency.
using WaterfallRow = std::array<uint8_t, WaterfallBitmap::kWidth>;

// Text read from one signal, to be shown beside its trace. A plain value that
// any reader of signals fills: seconds on the picture's clock (see
// WaterfallPicture::startSeconds) when the text was read, the audio
// frequency of the signal's centre, and the text exactly as read; it is
// drawn as plain text, never interpreted.
struct PictureLabel {
  double seconds = 0.0;
  double audioHz = 0.0;
  std::string text;
};

// The dial of the receiver, when known: the scale then reads radio frequency.
struct PictureDial {
  double hz = 0.0;
  Sideband sideband = Sideband::kUpper;  // kUpper or kLower
  std::string mode;                      // as the rig names it ("USB", "PKTUSB"...)
};

struct WaterfallPicture {
  // The rows, oldest first; the newest is drawn at the top, as on the screen.
  std::span<const WaterfallRow> rows;
  // Column x covers audio frequencies from firstColumnHz + x * hzPerColumn.
  double firstColumnHz = 0.0;
  double hzPerColumn = 1.0;
  // The picture's clock: rows[i] starts at startSeconds + i * secondsPerRow.
  // Live input (utc): seconds since 1970-01-01 UTC, and the scale reads UTC;
  // a file: seconds from the start of the file.
  double startSeconds = 0.0;
  double secondsPerRow = 1.0;
  bool utc = false;
  std::optional<PictureDial> dial;

  // The caption: the station's own text (may be empty), where the signal came
  // from (a file name, or empty for live input), the speed ("Fast", "Normal
  // Turbo") and the receive centre (audio Hz). When the picture was drawn
  // (seconds since 1970, UTC) dates a file's picture.
  std::string station;
  std::string source;
  std::string speed;
  double centreHz = 0.0;
  double drawnAt = 0.0;

  std::vector<PictureLabel> labels;

  // The waterfall is at most this many pixels high: longer runs put several
  // rows into one pixel row (their root mean square level).
  int maxWaterfallHeight = 1200;
};

// What DrawWaterfallPicture put where, for callers and tests.
struct PictureLayout {
  QRect waterfall;  // the waterfall's area in the picture
  struct Tick {
    double value;  // Hz (audio or radio) or seconds on the picture's clock
    int at;        // x (frequency) or y (time) in the picture
    std::string text;
  };
  std::vector<Tick> frequencyTicks, timeTicks;
  std::string caption;  // the caption's second line, as drawn
  struct Placed {
    QRect box;
    std::string text;  // as drawn: the label's text, or a cut part ending in "..."
    size_t label;      // index into WaterfallPicture::labels
  };
  std::vector<Placed> placed;
  size_t dropped = 0;  // labels with no room left at all
  double secondsPerPixel = 0.0;
};

// Draws the picture (Format_RGB32). A picture with no rows is refused by the
// callers, not here: it draws the scales around an empty waterfall.
QImage DrawWaterfallPicture(const WaterfallPicture& picture, PictureLayout* layout = nullptr);

// The caption's second line: speed, centre (and its radio frequency), date and
// span, as the picture and its metadata carry it.
std::string PictureCaptionLine(const WaterfallPicture& picture);

}  // namespace zerun
