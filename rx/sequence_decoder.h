// The sequence decoder: reads the decimated stream symbol by symbol with a
// matched filter and finds the most likely tone sequence that the code allows.
//
// Every hop (a sixteenth of a symbol) the last symbol's worth of samples is
// transformed, zero-padded to 2048 points, so that the tone grid (one step =
// 3 bins of the 512-point spectrum) has 12 points per step. The energies are
// scaled by a robust noise estimate (the median of the band). The timing phase
// (which hop of the sixteen ends a symbol) and the grid alignment (a line
// through the recent symbols: offset and slope) are chosen from a span of
// recent symbols; a symbol is read a few symbols late, so that the span has
// data on both sides of it. The grid follows a drifting transmitter as a
// track with a rate: each symbol it moves on at the rate followed, the line
// is sought within half a step of the track and near its rate (or at any
// slope up to 0.3 steps a symbol when that explains the span clearly
// better), and track and rate move towards the line found. The rate
// reported is the slope of the line's positions over the last 64 symbols
// that the signal was followed in.
//
// The signal's own centre may lie anywhere within +-8 tone steps of the grid
// centre. Tone positions are counted in whole steps from the grid centre and
// numbered modulo 17, so that a move between two positions is the move
// between two tones whichever 17 positions the signal occupies; per symbol,
// the 17 consecutive positions that best explain the span (the signal's
// window) are read. The 17 tone energies of a symbol become soft metrics and
// drive a Viterbi search over the states "between characters" and "after a
// first step" at each tone: first steps of 9..16, second steps of 1..8, and
// idle ticks of the signal's centre tone between characters.
//
// A steady carrier (a point of the spectrum that stands well above the noise
// in nearly every hop kept while the signal's tones move) is taken out of the
// spectrum: its frequency (from the turn of its phase from hop to hop) and
// complex amplitude are fitted to the hops kept, once per symbol read, and
// its whole response to the symbol window (main lobe and every sidelobe,
// which a carrier between tones puts on every tone) is subtracted from each
// hop's transform before energies and noise are taken, so that a tone on top
// of it is seen at its own energy. Whatever stays steady after that (a
// carrier that wanders, or more than kMaxCarriers) is taken as extra noise at
// its points: their energies count for that much less in the metrics, the
// timing, the grid fit and the window search.
//
// Output: characters older than the decision delay are settled and never
// change; the newer ones are tentative and may be rewritten by later symbols.
//
// Processing thread only (Reset also on the window thread while no processing
// thread exists).
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/dsp.h"
#include "core/fft.h"
#include "core/tone_code.h"

namespace zerun {

// How a character was read: the symbol (counted from 0 since the reset) of
// its second tone, and the energies over the noise of the tones its path
// took: the weaker of its own two, and the mean and the median of the six
// from two symbols before it to two after it (those read so far). Noise
// read as a character takes the strongest of a few noise values; a signal's
// tones stand far above.
struct CharRead {
  int64_t symbol = 0;
  int64_t end = 0;  // the decimated sample (counted since the reset) after that symbol's window
  float own = 0.0f;
  float around = 0.0f;
  float middle = 0.0f;
  // Its second tone is the centre tone, which is also the tone a
  // transmission starts on: a noise symbol before the start reads as a
  // character ending there.
  bool onIdle = false;
};

struct SequenceOutput {
  std::string settled;    // characters settled by this call, oldest first
  std::string tentative;  // every character after the settled ones
  // Per character of each, how it was read.
  std::vector<CharRead> settledReads, tentativeReads;
};

// What one symbol read showed.
struct SymbolRead {
  double peak = 0.0;  // the strongest of its 17 tone energies over the noise
  // The symbol's energy over the noise density, measured against a noise
  // that a strong tone's leakage does not raise.
  double esN0 = 0.0;
  int position = 0;  // that tone's window position (0..16)
  bool locked = false;
  // Where this symbol's tone showed the grid, between its points (steps,
  // as SignalCentreSteps() counts them less the window), and the window's
  // centre position then (WindowSteps()).
  double gridSteps = 0.0;
  int windowSteps = 0;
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
  // Decimated samples a symbol.
  int SymbolLength() const { return symbol_len_; }
  int GridCentre() const { return centre_; }

  // The centre tone of the signal being read, in tone steps above the receive
  // centre (fractions of a step included; upwards in audio frequency on both
  // sidebands): times 3 bin widths, the Hz to add to the receive centre.
  // Meaningful while Locked().
  double SignalCentreSteps() const { return WindowSteps() + centre_ / double(kFinePerStep); }
  // The window's centre position, in whole steps from the grid.
  int WindowSteps() const { return window_ + kCentreTone; }
  // True while the last symbol read stood out of the noise: a signal is being
  // followed and SignalCentreSteps() is its centre.
  bool Locked() const { return locked_; }
  // True while the window is centred on the tone the transmission's own
  // frame tells (its idle tone held, or its start tone): SignalCentreSteps()
  // is then the signal's centre whichever of its tones it uses.
  bool OnFrame() const { return frame_bonus_ > 0.0 && window_ + kCentreTone == frame_position_; }
  // The drift of the signal followed, in tone steps per symbol (upwards in
  // audio frequency on both sidebands), once it has been followed for
  // kMinDriftPoints symbols; none before.
  std::optional<double> DriftStepsPerSymbol() const;
  // The number of spectrum points taken as extra noise of a steady carrier
  // at the last symbol read (0 for none), and the number of carriers
  // subtracted from the spectrum.
  int CarrierPoints() const { return carrier_points_; }
  int Carriers() const { return static_cast<int>(carriers_.size()); }
  // The strongest of the 17 tone energies of the last symbol read, over the
  // noise (noise alone: 3.4 on average, above 8 once in 170 symbols): a tone
  // of the signal minus one is the symbol's energy over the noise density.
  double LastPeak() const { return last_peak_; }
  // The window position (0..16) of that strongest tone.
  int LastPeakPosition() const { return last_peak_position_; }
  // Every symbol read by the last Process or Flush, oldest first: one call
  // may read several (the first symbols after acquisition, the flush).
  const std::vector<SymbolRead>& Reads() const { return reads_; }

  static constexpr int kSearchSteps = 8;  // the signal's centre within +- this many steps
  // The steepest grid line sought, in tenths of a point per symbol: 0.3 tone
  // steps a symbol (20 Hz a minute at Fast, 0.3 Hz a minute at Normal).
  static constexpr int kMaxSlope = 36;

 private:
  static constexpr int kFftCentre = kFftLen / 4;  // FFT point of the centre tone
  static constexpr int kBand = 512;               // FFT points kept per hop, around the grid centre
  static constexpr int kNoiseBand = 320;          // the middle points, whose median is the noise
  static constexpr int kFitLo = -6;               // the fit searches the centre -6..+5 points:
  static constexpr int kFitHi = 5;                // half a step either way, each alignment once
  static constexpr int kHopRing = kHopsPerSymbol * (kSpanSymbols + 1);
  static constexpr int kTrace = 64;   // symbols of back pointers
  static constexpr int kStates = 34;  // 0..16 between characters, 17..33 after a first step
  static constexpr int kTuned = -kCentreTone;  // window_ of a signal centred on the grid

  static constexpr int kMaxCarriers = 4;
  // A line of any slope replaces the best one near the rate followed when it
  // collects this share more energy, and this much more per span hop over
  // the noise: a signal near the edge of the search, whose outer tones a
  // tilted line's window catches for a while, or noise, do not tilt it.
  static constexpr double kSlopeShare = 0.15;
  static constexpr double kSlopeMargin = 2.0;
  // The span's hops at which a line's slope is sought, and not only its
  // alignment at the rate followed.
  static constexpr size_t kMinFitHops = 6;
  // The alignments a span hop is looked at (points either way of its
  // centre): the steepest line over the span and the lag, and the fit range.
  static constexpr int kAlignReach =
      kMaxSlope * (kSpanSymbols + kLagSymbols) / 10 + 8 + kFitHi - kFitLo;
  static constexpr int kAligns = 2 * kAlignReach + 1;
  // The window's likelihoods fade by this share a symbol (a memory of some
  // sixty symbols), and a move of the window costs this many nats a step.
  static constexpr double kWindowMemory = 1.0 - 1.0 / 64.0;
  static constexpr double kMoveCost = 2.0;
  static constexpr double kRateGain = 0.25;   // share of the slope found taken into the rate
  static constexpr double kRateFade = 0.98;   // per symbol with nothing followed
  static constexpr int kDriftPoints = 64;     // symbols the reported rate is fitted over
  static constexpr int kMinDriftPoints = 12;  // and at least

  struct Hop {
    int centre = 0;                                // grid centre when this hop was taken
    int base = 0;                                  // FFT index of band[0]
    std::array<std::complex<float>, kBand> raw{};  // the transform as taken
    std::array<float, kBand> band{};               // energy / noise, carriers taken out
    float noise = 1.0f;                            // mean noise energy of a point
    float bestNear = 0.0f;  // max tone energy of the window within the fit range
  };

  // A steady carrier taken out of every hop: at hop h its transform at FFT
  // point k is amp * e^(i turn (h - ref)) * response[k].
  struct Carrier {
    double point = 0.0;        // frequency in FFT points, fractions included
    std::complex<double> amp;  // at hop ref
    int64_t ref = 0;
    double turn = 0.0;                          // phase advance per hop, radians
    std::vector<std::complex<float>> response;  // per FFT point, the window's response
  };

  // A grid line through the span's hops of the phase read: alignment a
  // (points from the grid) at the symbol read, slope b (points a symbol),
  // and the tone energy its window collects over the span.
  struct GridLine {
    double score = -1.0;
    int a = 0;
    double b = 0.0;
  };

  void TakeHop();
  // band of hop h from its transform, less the carriers followed, over the
  // noise (the median of the middle points).
  void SetBand(Hop& hop, int64_t h);

  // The steady carriers (sequence_carriers.cpp).
  // Fits c's frequency (starting from the FFT point nearest c->point) and
  // amplitude to the hops kept; false when it explains too little of that
  // point's energy to be a steady carrier.
  bool FitCarrier(Carrier* c) const;
  // Hop h's transform at FFT point k; false when k lies outside its band.
  bool RawAt(int64_t h, int k, std::complex<double>* v) const;
  // The sum over the hops kept of point k's value times the conjugate of
  // its value lag hops before: its phase is the turn over lag hops.
  std::complex<double> TurnOver(int k, int64_t lag) const;
  // The frequency (FFT points) of a carrier at point k0, from its turn;
  // none when the point holds nothing.
  std::optional<double> CarrierPoint(int k0) const;
  // The complex amplitude at hop ref of a carrier at point k0 that turns by
  // `turn` radians a hop and shows there as r0 times its amplitude.
  std::complex<double> CarrierAmplitude(int k0, double turn, std::complex<double> r0,
                                        int64_t ref) const;
  // Whether a carrier showing at point k0 as `carrier` at hop ref explains
  // that point in both halves of the hops kept.
  bool CarrierHolds(int k0, std::complex<double> carrier, double turn, int64_t ref) const;
  // Refits the carriers followed, drops those gone, takes up new ones that
  // stand out as steady points, and sets the bands of the kept hops and the
  // carrier levels from them.
  void TakeOutCarriers();
  void SetBands();
  void UpdateLevels();

  int ChoosePhase() const;
  bool ReadReady(int lag);
  // Reads the symbol of hop `at`, its span the hops of its phase around it:
  // the spectra and carriers, the tracking of timing, grid and drift, the
  // trellis step.
  void ReadSymbol(int64_t at);
  // The line (a, b) through hop `at` at hop h, in points from h's centre.
  int LineAt(int64_t h, int64_t at, int a, double b) const;
  // The window's best energy at alignment g of span hop j, taken once per
  // hop and alignment for a symbol read.
  float SpanWindowMax(const std::vector<int64_t>& span, size_t j, int g);
  // The best line of slopes b0 + 0.1 s (s from `from` to `to`) and
  // alignments within the fit range of a0.
  GridLine SearchLines(const std::vector<int64_t>& span, int64_t at, int a0, double b0, int from,
                       int to);
  // The grid line through the span, sought near the track.
  GridLine FitGridLine(int64_t at, const std::vector<int64_t>& span);
  // Counts the span's hops not counted yet into the windows' likelihoods
  // and the frame votes.
  void CountWindows(int64_t at, std::vector<int64_t> span, const GridLine& line);
  // Moves the window to the best one remembered.
  void ChooseWindow();
  // The tones of the symbol at hop `at` through the window at alignment a:
  // its peak, and its metrics into the trellis.
  SymbolRead ReadTones(int64_t at, int a);
  // The symbol's tones (energies y over the noise, at points of the given
  // levels, in window order) as metrics into the trellis, with what the
  // characters it ends are told by.
  void TrellisStep(int64_t at, const std::array<double, 17>& y,
                   const std::array<double, 17>& level);
  // The track and its rate towards the line found, while a signal stands
  // out; the rate fades otherwise.
  void FollowLine(int64_t at, const GridLine& line, size_t spanHops);
  // Keeps the signal's centre within the chain's passband.
  void KeepTrackInBand();
  // The line's position (points) at a symbol the signal was followed in.
  void NoteDrift(int64_t symbol, double points);
  // The strongest position (0..kPositions-1) of hop h entering the span,
  // and whether it stood out: votes for the frame's centre tone.
  void NoteFrame(int64_t h, int top, bool strong);
  // Takes every kept hop's timing figure (bestNear) again, after the window
  // or the carriers changed.
  void RefreshTiming();
  // Energy / (noise and steady carrier) at band point i of a hop, and that
  // point's level (1: noise only); 1 and 1 outside the band.
  float Norm(const Hop& hop, int i) const;
  float Level(const Hop& hop, int i) const;
  // The largest normalised energy of the window's 17 positions at alignment g
  // (FFT points from the hop's centre).
  float WindowMax(const Hop& hop, int g) const;
  // The largest of WindowMax over the fit range: the hop's timing figure.
  float BestNear(const Hop& hop) const;
  // The energy of the tone at band index `peak` of `hop` (`energy` over the
  // hop's noise) over the noise density.
  double EsN0(const Hop& hop, int peak, double energy);
  // Points from band index i of `hop` to the peak of the tone near it.
  double FinePeak(const Hop& hop, int i) const;
  // The Rician log-likelihood ratio (tone against noise) of an energy at a
  // point of the given level, and the metric: that ratio plus the running
  // SNR, which is the same for every tone and leaves it out of the sum.
  double Llr(double energy, double level) const;
  double Metric(double energy, double level) const;
  void ViterbiStep(const std::array<double, 17>& metric, int idle);
  void Trace(SequenceOutput* out, bool* changed);
  // Empties *out and the reads for a new call.
  void Clear(SequenceOutput* out);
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
  // The windowed noise points of a symbol read.
  std::vector<float> noise_scratch_;
  int centre_ = 0;      // the grid at the newest hop: track_ in whole points
  double track_ = 0.0;  // the grid's position (points) at hop track_hop_
  double rate_ = 0.0;   // and its drift, points per symbol
  int64_t track_hop_ = 0;
  std::array<std::array<double, 2>, kDriftPoints> drift_points_{};  // (symbol, points)
  int64_t drift_count_ = 0;
  std::vector<float> align_scratch_;
  int window_ = kTuned;  // the first of the signal's 17 positions, steps from the grid centre
  static constexpr int kWindows = 2 * kSearchSteps + 1;
  static constexpr int kPositions = 2 * (kSearchSteps + kCentreTone) + 1;  // -16..16
  // Frame votes: a strong tone stands this far over the noise; votes fade
  // by this share a symbol; a window centred on the best-voted position
  // gains this many nats a vote, up to this many votes.
  static constexpr float kFrameStrong = 8.0f;
  static constexpr float kFrameClear = 3.0f;  // times any other tone
  static constexpr double kFrameMemory = 1.0 - 1.0 / 64.0;
  static constexpr double kFrameNats = 4.0;
  static constexpr double kFrameVotesMax = 3.0;
  std::array<double, kPositions> frame_votes_{};  // per position, idle pairs and starts seen
  int frame_previous_ = -1;                       // the previous hop's strong position, or -1
  int64_t frame_hop_ = -1;                        // and that hop
  int frame_weak_run_ = 0;                        // hops without a strong tone before the newest
  int frame_position_ = 0;  // the best-voted position, steps from the grid centre
  double frame_bonus_ = 0.0;
  std::array<double, kWindows> window_score_{};  // per window: the likelihood remembered
  int64_t window_hop_ = -1;                      // the last hop counted in it
  std::vector<float> level_;  // per FFT point: noise and steady carrier over noise (1: none)
  std::vector<float> values_;
  int carrier_points_ = 0;
  std::vector<Carrier> carriers_;
  bool had_carrier_ = false;
  bool locked_ = false;
  double last_peak_ = 0.0;
  int last_peak_position_ = 0;
  std::vector<SymbolRead> reads_;

  int64_t last_read_hop_ = -1;
  int64_t symbols_ = 0;
  double snr_ = 4.0;  // running symbol energy over noise
  bool lsb_ = false;

  std::array<double, kStates> metric_{};
  std::vector<std::array<uint8_t, kStates>> back_;
  int64_t settled_to_ = 1;  // characters ending at symbols <= this are settled
  std::string tentative_;
  std::vector<CharRead> tentative_reads_;
  // Per symbol read (ringed like the back pointers), each tone's energy over
  // the noise, in step order.
  std::vector<std::array<float, 17>> energies_;
  std::array<uint8_t, kTrace> idles_{};  // and the idle tone in step order
  std::array<uint8_t, kTrace> frame_tones_{};
  std::array<int64_t, kTrace> read_ends_{};  // and the sample after its window
};

}  // namespace zerun
