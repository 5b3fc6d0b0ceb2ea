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
// Powers are relative to the noise, the median of the spectrum given; the
// signal's strength is followed from the strongest bin that is no carrier.
//
// Made with its values; Reset and the setters between blocks. One thread at a
// time (the processing thread).
#pragma once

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
  static constexpr int kMinSnapshots = 6;  // before any bin is taken as a carrier
  static constexpr float kSteady = 3.0f;   // power over noise a carrier keeps
  static constexpr float kSteadyRatio = 0.2f;

  // bins: the longest spectrum given; blocksPerSymbol: calls per symbol (a
  // snapshot is kept every so many calls), at least 1.
  CarrierNotch(int bins, int blocksPerSymbol);

  // Forgets the carriers and the history: a new reception starts.
  void Reset();
  // A new symbol length in calls (another speed); keeps the history.
  void SetBlocksPerSymbol(int blocksPerSymbol);

  // One block's spectrum, in place: powers (|X|^2), or magnitudes (|X|).
  // count <= bins; bins beyond count are left alone.
  void ApplyToPowers(float* power, int count);
  void ApplyToMagnitudes(float* magnitude, int count);

  // What the last call found.
  int CarrierBins() const { return carrier_bins_; }
  bool IsCarrier(int bin) const;

  // The log-likelihood ratio of a tone of energy s against none at a point
  // whose energy e holds a steady carrier of energy c (all over the noise),
  // the tone's phase against the carrier's being unknown; c = 0 is the plain
  // Rician ratio.
  static double ToneLlr(double e, double c, double s);

 private:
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
  double snr_ = 4.0;  // the signal's energy over the noise, followed
};

}  // namespace zerun
