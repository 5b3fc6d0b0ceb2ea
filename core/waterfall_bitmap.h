// The waterfall picture: an 8-bit palette bitmap of kWaterfallWidth x
// kWaterfallHeight pixels, row 0 at the top. The processing thread renders a
// new top row; the window thread scrolls and shows the picture.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "core/station_state.h"

namespace zerun {

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(Rgb, Rgb) = default;
};

struct WaterfallBitmap {
  static constexpr int kWidth = kWaterfallWidth;
  static constexpr int kHeight = kWaterfallHeight;
  std::array<uint8_t, kWidth * kHeight> pixels{};

  uint8_t* Row(int r) { return pixels.data() + r * kWidth; }
  const uint8_t* Row(int r) const { return pixels.data() + r * kWidth; }
  // Moves the picture down one row; the top row keeps its old content.
  void ScrollDown() { std::memmove(pixels.data() + kWidth, pixels.data(), kWidth * (kHeight - 1)); }
  void Fill(uint8_t index) { pixels.fill(index); }
};

}  // namespace zerun
