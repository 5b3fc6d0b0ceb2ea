// When each character of the decoded-text screen took its final form, and
// where the signal was then: the single-signal decoder's text as labels for
// a waterfall picture. The screen's rows are counted from the first row ever
// shown (rows that scrolled off keep their numbers), so the text reads as
// one stream across rows.
//
// Threads: one thread (the window thread, which shows the rows).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "ui/waterfall_picture.h"

namespace zerun {

class TextTimeline {
 public:
  // Row `row` now shows text, at `seconds` on the picture's clock, with the
  // signal's centre at centreHz. A character that is new or changed takes
  // this time and place; one that stays keeps its own.
  void RowShown(size_t row, const std::string& text, double seconds, double centreHz);

  // The text in pieces for labels: a piece ends where the text paused for
  // more than gapSeconds or where it would grow past maxChars (at the last
  // space before, when there is one). Each piece is labelled at the time and
  // place of its last character, when it had been read, without spaces at
  // its ends. Blank pieces are left out.
  std::vector<PictureLabel> Labels(double gapSeconds, size_t maxChars) const;

 private:
  struct Char {
    char c;
    double seconds, hz;
  };
  std::vector<std::vector<Char>> rows_;
};

// The settled text of several signals at once (a band's), each signal with a
// timeline of its own. A reader of signals hands over each signal's whole
// settled text so far whenever it grows; labels follow the same rules.
class SignalTexts {
 public:
  void SignalText(int signal, const std::string& settled, double seconds, double centreHz) {
    timelines_[signal].RowShown(0, settled, seconds, centreHz);
  }
  std::vector<PictureLabel> Labels(double gapSeconds, size_t maxChars) const;
  void Clear() { timelines_.clear(); }

 private:
  std::map<int, TextTimeline> timelines_;
};

}  // namespace zerun
