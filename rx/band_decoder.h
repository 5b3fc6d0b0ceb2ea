// The band monitor: finds every signal of the mode in a stretch of the band,
// tells its speed, Turbo and sideband, and reads each with a receive chain
// of its own (mixer, decimator, sequence decoder) centred on it.
//
// Life of a signal: the finder (band_finder.h) names a candidate frequency
// and a size, or a symbol detector (symbol_finder.h, for the Slow and
// Normal speeds, whose weak signals no spectrum average holds long enough)
// names a centre; a trial (signal_trial.h) is made there, a chain that reads
// the speed asked for in several ways at once (with and without Turbo, on
// both sidebands unless one is given). A reading is taken once its decoder
// has followed a signal through most of the trial's symbols and its text
// scores as operating text (text_score.h); the signal is then "found", the
// other readings go, and its text so far becomes its first pieces. A trial
// that takes none goes, and the finder's candidates near it are left alone
// for a while. A signal whose decoder has followed nothing for a while is
// "gone"; when a signal of the same speed comes back near its frequency it
// keeps its number.
//
// Squelch: text settles into a signal's pieces only while its decoder
// follows a signal (noise, a steady carrier and signals of other modes give
// none) and the recent text scores as operating text.
//
// Plain class; one thread (the processing thread, or a tool's main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/band_news.h"
#include "core/nco.h"
#include "rx/band_finder.h"
#include "rx/symbol_finder.h"

namespace zerun {

class SignalTrial;

class BandDecoder {
 public:
  explicit BandDecoder(const BandOptions& options);
  ~BandDecoder();

  // Takes n samples at 11025 Hz; news in time order is appended to *news.
  void Process(const int16_t* samples, int n, std::vector<BandNews>* news);
  // The input has ended: every signal's held-back text settles and goes out.
  void Flush(std::vector<BandNews>* news);

  // The signals being read now.
  std::vector<BandSignal> Signals() const;
  // Trials running (for the cost figures).
  int Trials() const;
  double Seconds() const { return static_cast<double>(samples_) / 11025.0; }

 private:
  // What a trial whose reading passes is to do, given the other places.
  enum class Verdict {
    kTake,   // it reads a signal of its own
    kWait,   // a faster trial where it reads is still deciding
    kQuiet,  // it reads a signal found before, or the inside of a faster one
  };

  void TakeBlock(const int16_t* block, std::vector<BandNews>* news);
  // Feeds a trial up to maxBlocks blocks of the kept input it has not read.
  void CatchUp(SignalTrial& trial, int maxBlocks);
  void LookForSignals();
  // Trials where a symbol detector names a centre.
  void LookForSymbols(const SymbolFinder& finder, int speedSel);
  // Starts a trial of a speed at hz unless a trial, a signal or a rest is
  // there; symbols are those a symbol detector weighed to name it (0 from
  // the band finder).
  void StartTrial(int speedSel, double hz, bool wide, int symbols = 0);
  // Adds a trial at hz that reads the kept input from sample born and
  // counts its age from sample created.
  void AddTrial(int speedSel, double hz, bool wide, int64_t born, int64_t created, int symbols);
  // The kept input from sample s (within one block of kBlock).
  const int16_t* Kept(int64_t s) const;
  int64_t FirstKept() const;
  // Takes a reading of a trial when one passes (at the end of the input,
  // however short the trial).
  void Decide(SignalTrial& trial, std::vector<BandNews>* news, bool atEnd);
  // Whether the signal a trial's reading follows at hz, its text read from
  // input sample from on, is one of its own.
  Verdict Judge(const SignalTrial& trial, double hz, int64_t from, bool atEnd) const;
  // Ends the trials that a signal just found at hz makes pointless.
  void EndTrialsAround(const SignalTrial& found, double hz);
  // A found signal has gone: its last news, its number kept, its place rests.
  void EndSignal(SignalTrial& signal, std::vector<BandNews>* news);
  // The number of a signal of a speed just found at hz: a gone one's when
  // it is back (and *quietUntil the last sample whose text went out), else
  // a new one.
  int NumberFor(int speedSel, double hz, int64_t* quietUntil);

  BandOptions options_;
  BandFinder finder_;
  std::unique_ptr<SymbolFinder> slow_finder_;    // when Slow is looked for
  std::unique_ptr<SymbolFinder> normal_finder_;  // and Normal
  std::shared_ptr<const CosTable> table_;
  // The trials, those found among them.
  std::vector<std::unique_ptr<SignalTrial>> trials_;
  // The input kept for new trials, a ring of whole blocks; the block being
  // filled takes the place of the oldest.
  std::vector<int16_t> kept_;
  int64_t samples_ = 0;  // input samples taken
  uint64_t dither_ = 1;  // the dither's generator
  struct Rest {          // a place where a trial found nothing
    double hz;
    bool wide;
    int64_t until;  // sample
  };
  std::vector<Rest> rests_;
  struct Gone {  // a signal that ended, for its number
    int signal;
    double hz;
    int speedSel;
    int64_t lastAt;  // sample of its last character out
  };
  std::vector<Gone> gone_;
  int next_signal_ = 1;
};

}  // namespace zerun
