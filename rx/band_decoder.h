// The band monitor: finds every signal of the mode in a stretch of the band,
// tells its speed, Turbo and sideband, and reads each with a receive chain
// of its own (mixer, decimator, sequence decoder) centred on it.
//
// Life of a signal: the finder (band_finder.h) names a candidate frequency
// and a size, or a symbol detector (symbol_finder.h, for the Slow and
// Normal speeds, whose weak signals no spectrum average holds long enough)
// names a centre; a trial chain is made there and runs one sequence decoder per
// hypothesis of the speeds asked for (with and without Turbo, on both
// sidebands unless one is given). A hypothesis is taken once its decoder has
// followed a signal through most of the trial's symbols and its text scores
// as operating text (text_score.h); the signal is then "found", the other
// hypotheses go, and its text so far becomes its first pieces. A trial that
// takes none goes, and the finder's candidates near it are left alone for a
// while. A signal whose decoder has followed nothing for a while is "gone";
// when a signal of the same speed comes back near its frequency it keeps its
// number.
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

  struct Channel;  // one chain; band_decoder.cpp

 private:
  void TakeBlock(const int16_t* block, std::vector<BandNews>* news);
  // Feeds a chain up to maxBlocks blocks of the kept input it has not read.
  void CatchUp(Channel& ch, int maxBlocks);
  void LookForSignals();
  // Trials where a symbol detector names a centre.
  void LookForSymbols(const SymbolFinder& finder, int speedSel);
  // Starts a trial chain of a speed at hz unless a chain or a rest is there;
  // symbols are those a symbol detector weighed to name it (0 from the band
  // finder).
  void StartTrial(int speedSel, double hz, bool wide, int symbols = 0);
  // Adds a trial chain at hz that reads the kept input from sample born and
  // counts its age from sample created.
  void AddTrial(int speedSel, double hz, bool wide, int64_t born, int64_t created, int symbols);
  // The kept input from sample s (within one block of kBlock).
  const int16_t* Kept(int64_t s) const;
  int64_t FirstKept() const;
  // Takes a hypothesis of a trial when one passes (at the end of the input,
  // however short the trial).
  void Decide(Channel& ch, std::vector<BandNews>* news, bool atEnd);
  // Settled characters through the squelch into the signal's piece, which
  // goes out when it is long enough.
  void TakeSettled(Channel& ch, std::vector<BandNews>* news);
  void EndPiece(Channel& ch, std::vector<BandNews>* news);
  void EndChannel(Channel& ch, std::vector<BandNews>* news);
  // The number of a signal just found: a gone one's when it is back (and
  // *quietUntil the last sample whose text went out), else a new one.
  int NumberFor(const Channel& ch, int64_t* quietUntil);

  BandOptions options_;
  BandFinder finder_;
  std::unique_ptr<SymbolFinder> slow_finder_;    // when Slow is looked for
  std::unique_ptr<SymbolFinder> normal_finder_;  // and Normal
  std::shared_ptr<const CosTable> table_;
  std::vector<std::unique_ptr<Channel>> channels_;
  // The input kept for new chains, a ring of whole blocks; the block being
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
