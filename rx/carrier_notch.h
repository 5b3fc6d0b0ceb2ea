// Takes steady carriers out of a spectrum, block by block, for the decoders
// that pick tones from the spectrum (the native decoder's peak search, the
// alternate decoder's tone grid).
//
// A steady carrier (a birdie of the receiver, another service's carrier) is a
// bin that stands well above the noise in nearly every symbol while the
// signal's tones move. The notch keeps one snapshot of the spectrum per
// symbol, the last kSnapshots of them, and takes a bin as a carrier when its
// power over the noise stays above kSteady in three quarters of them and
// never falls below a fifth of its usual level. Each carrier bin is then
// given the power that a bin without a carrier would need to be as likely to
// hold a tone: a carrier alone sinks to the noise, a tone of the signal on
// top of it (which changes the carrier's power by far more than noise does)
// keeps a peak the decoder can find.
//
// Given the complex transform (ApplyToTransform), a carrier is taken out
// whole instead: the window spreads it over the bins beside it (a carrier
// between two bins puts nearly as much on the next bins as on its own, and
// some on the ones after), where it would stand over the tones of the signal
// next to it. Each carrier is followed by the turn of its phase from block to
// block (over one block, one symbol and four symbols, each fixing the next)
// and by its part in each bin within kReach of its strongest, averaged in its
// own turning frame over the blocks where no tone stands on it; that part is
// subtracted from every block once it has been followed for two symbols, so
// that a tone on or beside the carrier is seen at its own power and the
// carrier's skirt is gone from the tones near it.
//
// Powers are relative to the noise, the median of the spectrum given; the
// signal's strength is followed from the strongest bin that is no carrier.
//
// Made with its values; Reset and the setters between blocks. One thread at a
// time (the processing thread).
#pragma once

#include <complex>
#include <vector>

namespace zerun {

// Whether a point's energies over the noise, one per snapshot (reordered
// here), are those of a steady carrier: the lowest quarter at least
// CarrierNotch::kSteady, and no lower than kSteadyRatio of the upper quarter.
bool IsSteadyCarrier(std::vector<float>& energies);

// log I0(x), the Rician likelihood of a tone's energy, within a few per cent.
double LogI0(double x);

class CarrierNotch {
 public:
  static constexpr int kSnapshots = 16;    // symbols of history
  static constexpr int kMinSnapshots = 4;  // before any bin is taken as a carrier
  static constexpr float kSteady = 3.0f;   // power over noise a carrier keeps
  static constexpr float kSteadyRatio = 0.2f;
  static constexpr int kReach = 3;        // bins each side of a carrier subtracted
  static constexpr int kMaxFollowed = 4;  // carriers subtracted at once

  // bins: the longest spectrum given; blocksPerSymbol: calls per symbol (a
  // snapshot is kept every so many calls), at least 1.
  CarrierNotch(int bins, int blocksPerSymbol);

  // Forgets the carriers and the history: a new reception starts.
  void Reset();
  // A new symbol length in calls (another speed); keeps the history.
  void SetBlocksPerSymbol(int blocksPerSymbol);

  // One block's spectrum of powers (|X|^2), in place.
  // count <= bins; bins beyond count are left alone.
  void ApplyToPowers(float* power, int count);
  // One block's complex transform x (bins in order, of a ring that moved by
  // the same number of samples since the last call): the powers of its first
  // count bins, steady carriers subtracted, into power.
  void ApplyToTransform(const std::complex<double>* x, float* power, int count);

  // What the last call found.
  int CarrierBins() const { return carrier_bins_; }
  bool IsCarrier(int bin) const;

  // The log-likelihood ratio of a tone of energy s against none at a point
  // whose energy e holds a steady carrier of energy c (all over the noise),
  // the tone's phase against the carrier's being unknown; c = 0 is the plain
  // Rician ratio.
  static double ToneLlr(double e, double c, double s);

 private:
  // A carrier followed in the complex transform.
  struct Followed {
    int bin = 0;                                // its strongest bin
    int missed = 0;                             // snapshots since it was last seen steady
    int blocks = 0;                             // blocks followed
    int held = 0;                               // blocks in a row with a tone on it
    std::vector<std::complex<double>> past;     // its bin, the last blocks (a ring)
    std::vector<char> past_tone;                // whether a tone stood on it then
    std::complex<double> turn[3];               // products over 1, one and four symbols of blocks
    int turns[3] = {0, 0, 0};                   // products in each
    std::complex<double> part[2 * kReach + 1];  // its part in the bins about it
  };

  // The noise of a spectrum of count powers, and their energies over it in e_.
  double Normalize(const float* power, int count);
  // A carrier newly followed at bin, with a history of four symbols of blocks.
  Followed NewFollowed(int bin) const;
  // Matches the followed carriers to the steady bins of the last snapshot.
  void FollowCarriers(int count);
  // The phase turn per block of a followed carrier.
  double TurnOf(const Followed& f) const;
  void TakeSnapshot(const std::vector<float>& e, int count);
  // The energy over noise that a bin without a carrier needs for this ratio.
  double PlainEnergyFor(double llr) const;

  int bins_;
  int per_symbol_;
  int calls_ = 0;
  int taken_ = 0;
  std::vector<float> snapshots_;  // kSnapshots rows of bins_
  std::vector<float> level_;      // per bin: the carrier's energy over the noise, 0 for none
  std::vector<float> e_, values_;
  int carrier_bins_ = 0;
  std::vector<Followed> followed_;
  std::vector<char> clean_;  // per bin: a followed carrier was subtracted there
  double snr_ = 4.0;         // the signal's energy over the noise, followed
};

}  // namespace zerun
