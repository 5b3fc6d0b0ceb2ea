// Sizes of the receive chain that every layer agrees on: the FFT ring, the
// largest blocks, the waterfall and the peak search window. Pure constants.
#pragma once

namespace zerun {

constexpr int kRingLen = 512;          // complex samples in the FFT input ring
constexpr int kMaxBlockLen = 2048;     // samples of the largest input block (Slow)
constexpr int kMaxDecimBlockLen = 16;  // decimated samples of the largest record (Fast)
constexpr int kWaterfallWidth = 256;   // pixels, and spectrum bins drawn per line
constexpr int kWaterfallHeight = 34;
// The peak search window: spectrum columns kPeakSearchLo..kPeakSearchHi-1,
// 38.25 bins either side of the centre column.
constexpr int kPeakSearchLo = static_cast<int>(kWaterfallWidth / 2 - 38.25);  // 89
constexpr int kPeakSearchHi = static_cast<int>(kWaterfallWidth / 2 + 38.25);  // 166

}  // namespace zerun
