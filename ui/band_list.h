// The band window's list: one row per signal the band monitor reads, with
// its whole text, kept after the signal has gone. Plain class, no widgets;
// window thread.
//
// The monitor numbers its signals afresh at each start (a new reception, or
// the monitor turned on during one): NewRun() says so, and a signal found
// after it continues the gone row of an earlier run that had the same speed
// near the same frequency, as the monitor itself does within a run. A signal
// that comes back continues its text on a new line.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/band_news.h"

namespace zerun {

struct BandRow {
  int id = 0;                     // the row's number, from 1, never reused
  double freqHz = 0.0;            // audio frequency of the centre tone, as last heard
  std::optional<double> radioHz;  // the radio frequency then, when the dial was known
  double snrDb = 0.0;
  int speedSel = 0;  // kSlow, kNormal or kFast
  bool turbo = false;
  bool lsb = false;
  bool live = true;         // false once gone
  double heardAt = 0.0;     // clock seconds of its last text, or of when it was found
  std::string source;       // the WAV file it was last heard in; empty: live input
  std::string text;         // everything read, a line per return
  double driftSteps = 0.0;  // tone steps a symbol, as last heard
};

// The radio frequency of an audio frequency now, if the dial is known.
using RadioOf = std::function<std::optional<double>(double audioHz)>;

class BandList {
 public:
  // The monitor starts afresh: rows still live are gone.
  void NewRun();
  // News in time order, from source (a WAV file; empty: live input); now is
  // the clock's seconds as they arrive.
  void Take(const std::vector<BandNews>& news, double now, const RadioOf& radio,
            const std::string& source = {});
  void Clear();

  // The rows in the order they were found.
  const std::vector<BandRow>& Rows() const { return rows_; }
  const BandRow* Row(int id) const;

 private:
  BandRow* Find(int id);
  BandRow* RowOfSignal(int signal);
  BandRow* RowFor(const BandNews& n);  // for a found signal: its row, continued or new

  std::vector<BandRow> rows_;
  // The rows of this run's signals: signal_row_[signal] is a row id (0: none).
  std::vector<int> signal_row_;
  int next_id_ = 1;
};

// The last n characters of a text on one line (line breaks as blanks).
std::string TextTail(const std::string& text, size_t n = 40);
// The row's drift in Hz a minute ("+8.1", "-0.12"); empty while steady.
std::string DriftColumnText(const BandRow& row);
// Age as "0:07", "12:40", "1:02:03".
std::string AgeText(double seconds);
// The row's frequency: the radio frequency when known ("474201.5"),
// the audio frequency otherwise ("1201.5").
std::string FreqText(const BandRow& row);

}  // namespace zerun
