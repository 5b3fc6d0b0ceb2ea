/*
 * Builds the palette by linear interpolation between fixed anchor colours, and searches it for the
 * entry closest to a given colour.
 */
#include "core/waterfall_bitmap.h"

#include <cmath>
#include <iterator>

namespace zerun {

const std::array<Rgb, 256>& WaterfallPalette() {
  // Built on the first call and shared afterwards; the language makes this initialisation safe
  // across threads.
  static const std::array<Rgb, 256> palette = [] {
    struct Anchor {
      int index;
      Rgb c;
    };
    static const Anchor kAnchors[] = {
        {1, {0, 0, 4}},         {16, {3, 8, 50}},       {32, {10, 18, 84}},
        {48, {21, 30, 110}},    {64, {33, 43, 131}},    {80, {46, 57, 149}},
        {96, {62, 72, 164}},    {112, {78, 88, 178}},   {128, {95, 104, 190}},
        {144, {113, 121, 200}}, {160, {131, 139, 210}}, {176, {151, 158, 219}},
        {192, {171, 176, 228}}, {208, {191, 196, 235}}, {224, {212, 215, 243}},
        {240, {234, 236, 250}}, {255, {255, 255, 255}},
    };
    std::array<Rgb, 256> p{};
    // The anchors start at index 1, so the ramp never overwrites this entry.
    p[0] = Rgb{255, 255, 0};
    for (size_t a = 0; a + 1 < std::size(kAnchors); ++a) {
      const Anchor& lo = kAnchors[a];
      const Anchor& hi = kAnchors[a + 1];
      // Inner anchors are written by both neighbouring segments, with the same colour. Index 24
      // lies halfway between 16 and 32, so {3, 8, 50} and {10, 18, 84} give {7, 13, 67}.
      for (int i = lo.index; i <= hi.index; ++i) {
        const double t = double(i - lo.index) / (hi.index - lo.index);
        auto mix = [t](uint8_t x, uint8_t y) {
          return static_cast<uint8_t>(std::lround(x + (y - x) * t));
        };
        p[i] = Rgb{mix(lo.c.r, hi.c.r), mix(lo.c.g, hi.c.g), mix(lo.c.b, hi.c.b)};
      }
    }
    return p;
  }();
  return palette;
}

uint8_t NearestPaletteIndex(Rgb c) {
  const auto& p = WaterfallPalette();
  int best = 0;
  long bestDist = -1;
  for (int i = 0; i < 256; ++i) {
    const long dr = p[i].r - c.r, dg = p[i].g - c.g, db = p[i].b - c.b;
    const long d = dr * dr + dg * dg + db * db;
    // A negative bestDist means nothing is compared yet; on a tie the lower index stays.
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

}  // namespace zerun
