// The band monitor's detector for the Slow and Normal speeds, whose signals
// are too narrow (17 tones in half a hertz at Slow, in 4 Hz at Normal) and
// too slow (95 s and 12 s a symbol) for the band finder's spectrum to see
// near the decoder's own limit: one detector per speed.
//
// Every quarter of a symbol, the last symbol's length of input (2^20
// samples at Slow, 2^17 at Normal) is transformed whole: its bins are the
// decoder's own bins (0.0105 Hz, 0.084 Hz), and every possible centre's
// tones are in it. Each bin's power is taken relative to the noise around
// it, less its own long average, so that a steady carrier stands out in no
// symbol. For every candidate centre (every bin) the strongest of its 17
// tones' bins is taken per transform; a signal puts one tone of its own
// there in every symbol. The sum of these over the last symbols of one
// alignment (transforms a whole symbol apart) is the statistic: noise gives
// the sum of maxima of noise, which thresholds set from hours of noise keep
// silent.
//
// Plain class; one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/fft.h"

namespace zerun {

struct SymbolCandidate {
  double hz = 0.0;      // centre of the tones (Hz), within a bin
  double sure = 0.0;    // the statistic over its threshold (1: at it)
  int symbols = 0;      // symbols the statistic took
  bool framed = false;  // the centre is the transmission's own centre tone
};

class SymbolFinder {
 public:
  // Looks for signals of a speed (kSlow or kNormal) whose centre lies
  // between fromHz and toHz.
  SymbolFinder(int speedSel, double fromHz, double toHz);

  // Takes n samples; true when a new transform was made.
  bool Add(const int16_t* samples, int n);
  int64_t Transforms() const { return transforms_; }

  // The centres whose statistic passes at the last transform, surest first;
  // one per signal (no two within 16 tone steps).
  std::vector<SymbolCandidate> Candidates() const;

  // The largest statistic over its threshold at the last transform, over
  // `symbols` symbols (0: either length), for measuring what noise gives.
  double Loudest(int symbols = 0) const;

 private:
  // A transform of the last symbol's length, in its steps:
  void Transform();
  // Each bin's power (power_), the even and odd samples' transforms taken
  // apart.
  void TakePower();
  // The power relative to the noise of its segment.
  void LevelToNoise();
  // The mean power either side of each bin (around_), which a wider signal
  // raises.
  void TakeAround();
  // The bins near a steady carrier (zone_), from the long averages.
  void MarkCarrierZones();
  // The power in a carrier's zone over its long average; the averages and
  // their steadiness move on.
  void LevelCarriers();
  // Each candidate's strongest tone and which of its tones it was, into
  // the transforms kept.
  void TakeMaxima();
  // The statistic of candidate i over the last n symbols of the newest
  // alignment, over its threshold.
  double Sure(size_t i, int n) const;
  // Candidate i's centre tone (0..16 of its window) as the transmission's
  // own frame tells it in the symbols kept, when it does.
  std::optional<int> FrameTone(size_t i) const;

  int speed_sel_;
  int length_;
  int hop_;
  double bin_hz_;
  int ring_bins_, ring_half_;  // where the power around a candidate is taken, bins
  int segment_;                // bins whose median sets their noise
  Fft fft_;                    // half size: two real samples a complex one
  std::vector<int16_t> ring_;
  int64_t taken_ = 0;
  int64_t transforms_ = 0;
  int lo_bin_ = 0, hi_bin_ = 0;  // bins of the band's centres, widened by a signal's reach
  std::vector<float> power_;     // this transform, relative to the noise
  std::vector<float> average_;   // each bin's long average of that
  // and the share of the transforms it remembers in which the bin held at
  // least a third of its average: near 1 for a steady carrier, small for a
  // tone of a signal, which is held one symbol in many
  std::vector<float> steady_;
  std::vector<float> zone_;    // bins near a carrier (1), for this transform
  std::vector<double> sums_;   // running sums of power_, for averages over hertz
  std::vector<float> raw_;     // power_ before the levelling near carriers, this transform
  std::vector<float> around_;  // the mean power a little way either side of each bin
  // Per transform kept, the strongest tone of each candidate (every bin a
  // candidate centre), in 1/64ths of the noise.
  std::vector<std::vector<uint16_t>> maxima_;
  std::vector<std::vector<uint8_t>> tops_;  // and which of its tones that was
};

}  // namespace zerun
