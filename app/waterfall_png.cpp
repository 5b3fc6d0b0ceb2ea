/*
 * Turns rows of palette indices into an indexed-colour image and encodes it as PNG, returning
 * false with a message in error when there are no rows, no memory or no successful write.
 */
#include "app/waterfall_png.h"

#include <QImage>
#include <QImageWriter>

#include "core/waterfall_bitmap.h"

namespace zerun::cli {

bool WriteWaterfallPng(const std::string& path,
                       const std::vector<std::array<uint8_t, WaterfallBitmap::kWidth>>& rows,
                       std::string* error) {
  if (rows.empty()) {
    *error = "no waterfall lines to draw (the input held no whole block)";
    return false;
  }
  const int w = WaterfallBitmap::kWidth;
  const int h = static_cast<int>(rows.size());
  QImage image(w, h, QImage::Format_Indexed8);
  if (image.isNull()) {
    *error = "not enough memory for a waterfall picture of " + std::to_string(h) + " lines";
    return false;
  }
  QList<QRgb> colours;
  for (const Rgb& c : WaterfallPalette()) colours.push_back(qRgb(c.r, c.g, c.b));
  image.setColorTable(colours);
  for (int y = 0; y < h; ++y) {
    // Rows are flipped vertically: with h = 3, y = 0 takes rows[2] and y = 2 takes rows[0].
    // Copying line by line allows for the padding QImage may put after each.
    const auto& row = rows[static_cast<size_t>(h - 1 - y)];
    std::copy(row.begin(), row.end(), image.scanLine(y));
  }
  QImageWriter writer(QString::fromStdString(path), "png");
  if (!writer.write(image)) {
    *error = "cannot write " + path + ": " + writer.errorString().toStdString();
    return false;
  }
  return true;
}

}  // namespace zerun::cli
