// The waterfall picture, its palette and the level meter's colours.
//
// The picture is an 8-bit palette bitmap of kWaterfallWidth x
// kWaterfallHeight pixels, row 0 at the top. The processing thread renders a
// new top row; the window thread scrolls and shows the picture.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "core/station_limits.h"

namespace zerun {

struct Rgb {
  uint8_t r, g, b;
  friend bool operator==(Rgb, Rgb) = default;
};

// The waterfall palette: entry 0 yellow (the search-window markers), 1..255 a
// ramp from near black through blue to white.
const std::array<Rgb, 256>& WaterfallPalette();
// The palette entry nearest to a colour (for filling with a brush colour).
uint8_t NearestPaletteIndex(Rgb c);

// The level meter's bar: navy, and red from position 800 on.
constexpr Rgb kLevelNavy{0, 0, 128};
constexpr Rgb kLevelRed{255, 0, 0};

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
