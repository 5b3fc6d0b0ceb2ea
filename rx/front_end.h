// The receive front end: turns each input block (BlockLen signed 16-bit
// samples at 11025 Hz) into DecimBlockLen complex baseband samples and keeps
// the last 512 of them in the FFT input ring.
//
// The mixer shifts the mix frequency (the left edge of the displayed range)
// to 0 Hz through the station's oscillator; four decimating low-pass stages
// (x4, x8, x8, x8) bring the rate down by 32 (Fast), 256 (Normal) or 2048
// (Slow). Filter delay lines and the oscillator phase run on across blocks,
// stops, retunes and speed changes.
//
// Threads: Configure and SetRecorder run between receptions (no processing
// thread exists); SetMixHz and SetDistortion may be called from any thread
// and take effect at the next block; ProcessInputBlock, DecimateBlock and
// PushToFftRing run on the processing thread; CopyRing and ClearRing may run
// on any thread (they take the ring lock, which guards only the ring copies).
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "core/dsp.h"
#include "core/nco.h"
#include "core/relaxed.h"
#include "core/speed_params.h"
#include "core/station_limits.h"

namespace zerun {

using FftRing = std::array<Complex, kRingLen>;

// The distortion step: x -> sign(x) |x / 32768|^0.02 * 32768.
double GrendoShaper(double x);

class RxFrontEnd {
 public:
  // Designs the four filters (an error here is fatal: see Ok()) and sets up
  // the stages for the largest block. nco is the station's oscillator. The
  // front end starts configured for Normal.
  explicit RxFrontEnd(std::shared_ptr<Nco> nco);

  // False when a filter design failed: "An error occurred when initialising
  // the decimator".
  bool Ok() const { return ok_; }

  // The block sizes of a speed.
  void Configure(const SpeedParams& speed);
  int BlockLen() const { return block_len_; }
  int DecimBlockLen() const { return decim_block_len_; }
  // The recorder of decimated blocks, or null for none (not owned).
  void SetRecorder(DecimatedSink* recorder) { recorder_ = recorder; }
  // Hz shifted to 0 by the mixer.
  void SetMixHz(float hz) { mix_hz_ = hz; }
  // The distortion step before the mixer.
  void SetDistortion(bool on) { distortion_ = on; }

  // Converts, shapes, decimates, records and pushes one block of BlockLen().
  void ProcessInputBlock(const int16_t* block);
  // Mixes and decimates BlockLen() samples into DecimBlockLen() outputs.
  void DecimateBlock(const double* in, Complex* out);
  // Shifts the ring by n and appends samples, under the ring lock.
  void PushToFftRing(const Complex* samples, int n);

  // Zeroes the ring (a new input starts).
  void ClearRing();
  // The decimated samples of the last ProcessInputBlock (DecimBlockLen).
  const Complex* LastDecimated() const { return decim_.data(); }
  // A copy of the ring, under the ring lock.
  void CopyRing(Complex* dst);

 private:
  std::shared_ptr<Nco> nco_;
  bool ok_ = true;
  int block_len_ = 0;
  int decim_factor_ = 0;
  int decim_block_len_ = 0;
  DecimatedSink* recorder_ = nullptr;
  Relaxed<float> mix_hz_{0.0f};
  Relaxed<bool> distortion_{false};
  std::array<std::vector<double>, 4> taps_;
  std::vector<std::unique_ptr<DecimatingFir>> stages_;
  std::mutex ring_lock_;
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
