// The table-driven oscillator shared by the receive mixer and the audio output.
//
// CosTable holds cos(2 pi i / 2^18) for i = 0..2^18-1. One Nco keeps one phase
// accumulator in table steps; the station has one, used by the receive mixer
// and by the I/Q audio output, which never run at the same time, so the phase
// runs on from one to the other.
#pragma once

#include <memory>
#include <vector>

namespace zerun {

class CosTable {
 public:
  static constexpr int kSize = 262144;  // 2^18
  CosTable();
  double operator[](int i) const { return table_[i]; }
  const double* Data() const { return table_.data(); }

 private:
  std::vector<double> table_;
};

class Nco {
 public:
  explicit Nco(std::shared_ptr<const CosTable> table);

  // Writes count samples: outI = A cos(theta), outQ (when not null) =
  // A gainQ cos(theta + offset), A = |amplitude|, offset = (B + phaseDeg) degrees
  // with B = 270 for a positive amplitude (Q = sin theta at phaseDeg 0) and
  // B = 90 otherwise (Q = -sin theta). Advances the phase by
  // 2^18 frequencyHz / sampleRateHz table steps per sample.
  void Generate(double* outI, double* outQ, int count, double frequencyHz, double sampleRateHz,
                float amplitude, float phaseDeg, float gainQ);

  // Phase in table steps, in [0, 2^18).
  double Phase() const { return phase_; }
  void SetPhase(double p) { phase_ = p; }

 private:
  std::shared_ptr<const CosTable> table_;
  double phase_ = 0.0;
};

}  // namespace zerun
