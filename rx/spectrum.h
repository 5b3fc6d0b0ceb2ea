// The spectrum of the FFT input ring, the peak search and the waterfall line.
//
// For every block: a 512-point Hann-windowed FFT of the ring, magnitudes of
// bins 0..256 (bin k is DisplayLowHz + k BinWidthHz), the strongest bin of the
// search window kPeakSearchLo..kPeakSearchHi-1, and one waterfall row scaled to
// that peak, with yellow markers either side of the window.
//
// Threads: Spectrum runs on the processing thread; the palette and the text
// helpers are pure.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/fft.h"
#include "core/station_limits.h"
#include "core/waterfall_bitmap.h"
#include "rx/carrier_notch.h"
#include "rx/front_end.h"

namespace zerun {

// "%8.3f Hz"
std::string PeakFreqText(float hz);

// The receive centre for a click at column x of a display that starts at
// lowHz with columns binWidthHz apart, held within 50..5000 Hz.
float ClickedCenterHz(float lowHz, float binWidthHz, int x);

class Spectrum {
 public:
  // Reads the FFT input ring of frontEnd, which outlives it.
  explicit Spectrum(RxFrontEnd& frontEnd);

  // Fills SpectrumMag()[0..count-1] from the ring (count <= 257).
  void ComputeSpectrum(int count);
  // Spectrum, peak search and a new row of kWaterfallWidth pixels; returns the
  // strongest column of the search window (among equals, the one nearest the
  // centre column). With a notch, the peak is searched in the spectrum with
  // its steady carriers taken out; the row shows the spectrum as it is.
  int DrawWaterfallLine(uint8_t* row, CarrierNotch* notch = nullptr);

  const float* SpectrumMag() const { return mag_.data(); }

 private:
  RxFrontEnd& front_end_;
  Fft fft_;
  std::vector<double> hann_;
  std::array<double, 513> fft_mag_{};
  std::array<float, 512> mag_{};
  std::array<float, kWaterfallWidth> notched_{};
};

}  // namespace zerun
