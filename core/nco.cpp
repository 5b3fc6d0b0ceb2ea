#include "core/nco.h"

#include <cmath>
#include <cstdlib>

namespace zerun {
namespace {

constexpr int kN = CosTable::kSize;

// trunc(x + 0.5) taken modulo 2^18, for 0 <= x < 2^19.
inline int Wrap(double x) {
  return static_cast<int>(x + 0.5) & (kN - 1);
}

}  // namespace

CosTable::CosTable() : table_(kN) {
  const double step = 2.0 * M_PI * std::ldexp(1.0, -18);
  for (int i = 0; i < kN; ++i) table_[i] = std::cos(i * step);
}

Nco::Nco(std::shared_ptr<const CosTable> table) : table_(std::move(table)) {}

void Nco::Generate(double* outI, double* outQ, int count, double frequencyHz, double sampleRateHz,
                   float amplitude, float phaseDeg, float gainQ) {
  const double* cos = table_->Data();
  const double a = std::fabs(static_cast<double>(amplitude));
  const double step = kN * frequencyHz / sampleRateHz;
  const double base = amplitude > 0 ? 270.0 : 90.0;
  // The quadrature offset, brought into [0, 2^18) so that phase + offset stays
  // within the range of Wrap().
  double offset = std::fmod((base + phaseDeg) * kN / 360.0, kN);
  if (offset < 0) offset += kN;
  const double aq = a * gainQ;
  double phase = phase_;
  for (int n = 0; n < count; ++n) {
    outI[n] = cos[Wrap(phase)] * a;
    if (outQ) outQ[n] = cos[Wrap(phase + offset)] * aq;
    phase += step;
    if (phase >= kN) phase -= kN;
    // A negative frequency (a mixer below 0 Hz) walks the phase down; keeping
    // it in range keeps its precision.
    if (phase < 0) phase += kN;
  }
  phase_ = phase;
}

}  // namespace zerun
