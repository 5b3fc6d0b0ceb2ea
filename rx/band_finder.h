// The band monitor's eyes: a running spectrum of the input that finds where
// signals of the mode may be.
//
// Audio at 11025 Hz is cut into frames of 16384 samples (half overlapping,
// Hann window; bins of 0.673 Hz, the tone-step grid of the Fast speed is
// three bins). Their power spectra are averaged twice, with memories of
// about 18 s and two minutes, and the noise of each part of the band is the
// median of an average around it. A signal of the Fast speed fills a box of
// 17 tones three bins apart (about 34 Hz) and is sought in the short
// average; one of the Normal or Slow speed fills a few bins and is sought in
// the long one. Candidates are the centres of boxes whose mean excess over
// the noise stands five standard deviations of noise above zero; a narrow box
// inside a wide one that holds little of the wide one's excess is one of its
// tones, not a signal of its own.
//
// Plain class; one thread.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/fft.h"

namespace zerun {

struct BandCandidate {
  double hz = 0.0;      // centre of the box
  bool wide = false;    // a Fast-sized box; otherwise a narrow one
  double excess = 0.0;  // mean excess of the box over the noise, in standard deviations of noise
};

class BandFinder {
 public:
  static constexpr int kFrame = 16384;
  static constexpr double kBinHz = 11025.0 / kFrame;

  // Looks for signals whose centre lies between fromHz and toHz.
  BandFinder(double fromHz, double toHz);

  // Appends n samples; returns true when a new frame was taken.
  bool Add(const int16_t* samples, int n, int* consumed);
  // Frames taken so far.
  int64_t Frames() const { return frames_; }

  // The candidates of the averages so far, strongest first; the ranges in
  // masked (Hz, low and high) count as noise.
  std::vector<BandCandidate> Candidates(const std::vector<std::pair<double, double>>& masked) const;

  static int BinOf(double hz) { return static_cast<int>(hz / kBinHz + 0.5); }

 private:
  void Frame();
  void UpdateNoise(const std::vector<double>& average, std::vector<double>* noise) const;
  static double Noise(const std::vector<double>& noise, int bin);  // per bin

  Fft fft_;
  std::vector<double> window_;
  std::vector<double> pending_;
  std::vector<double> average_;  // running average of the frames' power, short memory
  std::vector<double> long_;     // and long memory
  std::vector<double> noise_;    // per segment of kSegment bins, of each
  std::vector<double> long_noise_;
  int lo_bin_ = 0, hi_bin_ = 0;  // the band looked at
  int64_t frames_ = 0;
  static constexpr int kSegment = 64;
};

}  // namespace zerun
