#include "core/fft.h"

#include <fftw3.h>

#include <mutex>
#include <new>

namespace zerun {
namespace {
std::mutex& PlannerLock() {
  static std::mutex m;
  return m;
}
}  // namespace

Fft::Fft(int n) : n_(n) {
  std::lock_guard lock(PlannerLock());
  data_ = reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(n));
  if (!data_) throw std::bad_alloc();
  auto* d = reinterpret_cast<fftw_complex*>(data_);
  plan_ = fftw_plan_dft_1d(n, d, d, FFTW_FORWARD, FFTW_ESTIMATE);
  for (int i = 0; i < n; ++i) data_[i] = 0.0;
}

Fft::~Fft() {
  std::lock_guard lock(PlannerLock());
  fftw_destroy_plan(static_cast<fftw_plan>(plan_));
  fftw_free(data_);
}

void Fft::Forward() {
  fftw_execute(static_cast<fftw_plan>(plan_));
}

}  // namespace zerun
