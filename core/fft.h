// Forward complex FFT of a fixed size, unscaled, natural order in and out:
//   X[k] = sum_n x[n] e^(-j 2 pi k n / N).
// The plan is made once, at construction, under a process-wide lock (the FFT
// planner is not thread-safe); Forward() may then run on any one thread at a
// time. The transform works in place on the object's own aligned buffer.
#pragma once

#include <complex>

namespace zerun {

class Fft {
 public:
  explicit Fft(int n);
  ~Fft();
  Fft(const Fft&) = delete;
  Fft& operator=(const Fft&) = delete;

  int Size() const { return n_; }
  std::complex<double>* Data() { return data_; }
  void Forward();

 private:
  int n_;
  std::complex<double>* data_;
  void* plan_;
};

}  // namespace zerun
