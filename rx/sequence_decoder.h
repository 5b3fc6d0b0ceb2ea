// The sequence decoder: reads the decimated stream symbol by symbol with a
// matched filter and finds the most likely tone sequence that the code allows.
//
// Every hop (a sixteenth of a symbol) the last symbol's worth of samples is
// transformed, zero-padded to 2048 points, so that the tone grid (one step =
// 3 bins of the 512-point spectrum) has 12 points per step. The energies are
// scaled by a robust noise estimate (the median of the band). The timing phase
// (which hop of the sixteen ends a symbol) and the grid alignment (a line
// through the recent symbols: offset and drift) are chosen from a span of
// recent symbols; a symbol is read a few symbols late, so that the span has
// data on both sides of it. The 17 tone energies of a symbol become soft
// metrics and drive a Viterbi search over the states "between characters" and
// "after a first step" at each tone: first steps of 9..16, second steps of
// 1..8, and idle ticks of the centre tone between characters.
//
// Output: characters older than the decision delay are settled and never
// change; the newer ones are tentative and may be rewritten by later symbols.
//
// Processing thread only (Reset also on the window thread while no processing
// thread exists).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/dsp.h"
#include "core/fft.h"

namespace zerun {

struct SequenceOutput {
  std::string settled;    // characters settled by this call, oldest first
  std::string tentative;  // every character after the settled ones
};

class SequenceDecoder {
 public:
  static constexpr int kHopsPerSymbol = 16;
  static constexpr int kFftLen = 2048;
  static constexpr int kFinePerStep = 12;    // FFT points per tone step
  static constexpr int kSpanSymbols = 16;    // span of the timing and grid estimates
  static constexpr int kLagSymbols = 2;      // a symbol is read this many symbols late
  static constexpr int kAcquireSymbols = 6;  // symbols seen before the first is read
  static constexpr int kDecisionDelay = 12;  // symbols from a character to its settling

  // turbo: symbols of 256 decimated samples instead of 512.
  explicit SequenceDecoder(bool turbo = false);

  // Forgets the signal: a new reception starts.
  void Reset(bool turbo);

  // Takes n decimated samples (any n). lsb: tone steps count downwards.
  // Returns true, with *out filled, when the text after the settled part has
  // changed or characters have settled.
  bool Process(const Complex* in, int n, bool lsb, SequenceOutput* out);
  // The input has ended: reads the symbols still waiting for the lag.
  bool Flush(SequenceOutput* out);

  // The symbols read so far, and the grid alignment in use (FFT points of
  // 2048 from the nominal tone grid; 12 per tone step).
  int64_t SymbolsRead() const { return symbols_; }
  int GridCentre() const { return centre_; }

 private:
  static constexpr int kBand = 320;      // FFT points kept per hop, around the grid centre
  static constexpr int kGridRange = 24;  // grid alignments kept per hop: centre +- this
  static constexpr int kFitRange = 6;    // the fit searches the centre +- half a step
  static constexpr int kHopRing = kHopsPerSymbol * (kSpanSymbols + 1);
  static constexpr int kTrace = 64;   // symbols of back pointers
  static constexpr int kStates = 34;  // 0..16 between characters, 17..33 after a first step

  struct Hop {
    int centre = 0;                                // grid centre when this hop was taken
    int base = 0;                                  // FFT index of band[0]
    std::array<float, kBand> band{};               // energy / noise
    std::array<float, 2 * kGridRange + 1> best{};  // max tone energy per alignment
    float bestNear = 0.0f;                         // max of best within the fit range
  };

  void TakeHop();
  int ChoosePhase() const;
  bool ReadReady(int lag);
  void ReadSymbol(int64_t hop);
  void ViterbiStep(const std::array<double, 17>& metric);
  void Trace(SequenceOutput* out, bool* changed);
  Hop& HopAt(int64_t h) { return hops_[static_cast<size_t>(h % kHopRing)]; }
  const Hop& HopAt(int64_t h) const { return hops_[static_cast<size_t>(h % kHopRing)]; }

  int symbol_len_ = 512;
  int hop_len_ = 32;
  Fft fft_;
  std::vector<Complex> history_;  // the last symbol_len_ samples, circular
  int history_pos_ = 0;
  int64_t samples_ = 0;
  int since_hop_ = 0;
  int64_t newest_hop_ = -1;  // hops count from the first full window
  std::vector<Hop> hops_;
  std::vector<float> scratch_;
  int centre_ = 0;

  int64_t last_read_hop_ = -1;
  int64_t symbols_ = 0;
  double snr_ = 4.0;  // running symbol energy over noise
  double edge_down_ = 0.0, edge_up_ = 0.0;
  bool lsb_ = false;

  std::array<double, kStates> metric_{};
  std::vector<std::array<uint8_t, kStates>> back_;
  int64_t settled_to_ = 1;  // characters ending at symbols <= this are settled
  std::string tentative_;
};

}  // namespace zerun
