/*
 * Wraps the bitmap's own pixel buffer in a QImage, one byte per pixel and kWidth bytes per row,
 * coloured through the palette table.
 */
#include "ui/waterfall_image.h"

#include "core/waterfall_bitmap.h"

namespace zerun {

QImage WaterfallImage(WaterfallBitmap& bitmap) {
  QImage img(bitmap.pixels.data(), WaterfallBitmap::kWidth, WaterfallBitmap::kHeight,
             WaterfallBitmap::kWidth, QImage::Format_Indexed8);
  QList<QRgb> table;
  table.reserve(256);
  for (const Rgb c : WaterfallPalette()) table.push_back(qRgb(c.r, c.g, c.b));
  img.setColorTable(table);
  return img;
}

}  // namespace zerun
