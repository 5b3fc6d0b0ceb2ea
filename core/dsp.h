// Signal-processing primitives of the receive and transmit chains.
//
// Real vectors are doubles, complex vectors are Complex (re, im doubles, in
// that order in memory), integer samples are signed 16-bit. Every block call
// works on caller-owned memory and allocates nothing.
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace zerun {

using Complex = std::complex<double>;

// Where the receive chain hands each decimated block besides the FFT ring:
// the recording file. Called on the processing thread, once per block.
class DecimatedSink {
 public:
  virtual ~DecimatedSink() = default;
  virtual void WriteDecimated(const Complex* samples, int n) = 0;
};

// Designs a linear-phase low-pass of n taps (n = 128 in this program) with the
// optimal Blackman window, normalised so that the taps sum to 1:
//   h[k] = w[k] sin(2 pi f (k - c)) / (pi (k - c)),  c = (n - 1) / 2,
//   w[k] = (1 + a)/2 - 0.5 cos(2 pi k/(n-1)) - (a/2) cos(4 pi k/(n-1)),
//   a = -0.5 / (1 + cos(2 pi/(n-1))).
// cutoff is a fraction of the sample rate, 0 < cutoff < 0.5.
// Returns 0 on success, nonzero for a bad argument (taps untouched).
int FirLowpass(double cutoff, double* taps, int n);

// A decimating FIR filter with real taps on a complex stream:
//   y[m] = sum_k h[k] x[m D - k],  k = 0..taps-1,
// x being the whole input stream since construction (zeros before it). The
// last taps-1 inputs carry over from call to call.
class DecimatingFir {
 public:
  // down >= 1; maxOutputs bounds the outputs of one call.
  DecimatingFir(const std::vector<double>& taps, int down, int maxOutputs);

  // Reads n*down inputs from in, writes n outputs to out (n <= maxOutputs).
  void Process(const Complex* in, int n, Complex* out);

 private:
  std::vector<double> rev_;  // taps in reverse order, h[taps-1-j]
  int down_;
  int max_outputs_;
  std::vector<double> re_, im_;  // taps-1 history inputs, then the new ones
};

// dst[i] = src[i] as a double, without scaling.
void IntToFloat(const int16_t* src, double* dst, int n);

// Rounds to nearest (ties to even) and clips to -32768..32767.
void FloatToInt(const double* src, int16_t* dst, int n);

// Largest of n signed 16-bit values (n >= 1).
int16_t MaxOf(const int16_t* src, int n);

// The n-point Hann window 0.5 - 0.5 cos(2 pi i / (n-1)).
std::vector<double> HannWindow(int n);

}  // namespace zerun
