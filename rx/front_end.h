// The receive front end: turns each input block (BlockLen signed 16-bit
// samples at 11025 Hz) into DecimBlockLen complex baseband samples and keeps
// the last 512 of them in the FFT input ring.
//
// The mixer shifts DisplayLowHz to 0 Hz through the station's oscillator; four
// decimating low-pass stages (x4, x8, x8, x8) bring the rate down by 32
// (Fast), 256 (Normal) or 2048 (Slow). Filter delay lines and the oscillator
// phase run on across blocks, stops, retunes and speed changes.
//
// Threads: ProcessInputBlock, DecimateBlock and PushToFftRing run on the
// processing thread; CopyRing may run on any thread (it takes RingLock).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "core/dsp.h"
#include "core/nco.h"
#include "core/station_state.h"
#include "io/zer_file.h"

namespace zerun {

using FftRing = std::array<Complex, kRingLen>;

// The distortion step: x -> sign(x) |x / 32768|^0.02 * 32768.
double GrendoShaper(double x);

class RxFrontEnd {
 public:
  // InitRxFrontEnd: designs the four filters (an error here is fatal: see
  // Ok()) and sets up the stages. nco is the station's oscillator; zer
  // receives every decimated block (it writes only while recording).
  RxFrontEnd(StationState& st, std::shared_ptr<Nco> nco, ZerFile* zer);

  // False when a filter design failed: "An error occurred when initialising
  // the decimator".
  bool Ok() const { return ok_; }

  // Converts, shapes (GrendoMode), decimates and pushes one block.
  void ProcessInputBlock(const int16_t* block);
  // Mixes and decimates BlockLen samples into DecimBlockLen outputs and hands
  // them to the recording file.
  void DecimateBlock(const double* in, Complex* out);
  // Shifts the ring by n and appends samples, under RingLock.
  void PushToFftRing(const Complex* samples, int n);

  // Zeroes the ring (a new input starts).
  void ClearRing();
  // A copy of the ring, under RingLock.
  void CopyRing(Complex* dst);

 private:
  StationState& st_;
  std::shared_ptr<Nco> nco_;
  ZerFile* zer_;
  bool ok_ = true;
  std::array<std::vector<double>, 4> taps_;
  std::vector<std::unique_ptr<DecimatingFir>> stages_;
  FftRing ring_{};

  // Work buffers sized for the largest block.
  std::array<double, kMaxBlockLen> real_{};
  std::array<double, kMaxBlockLen> i_{}, q_{};
  std::array<Complex, kMaxBlockLen> mixed_{};
  std::array<Complex, kMaxBlockLen / 4> stage_a_{};
  std::array<Complex, kMaxBlockLen / 4> stage_b_{};
  std::array<Complex, kMaxDecimBlockLen> decim_{};
};

}  // namespace zerun
