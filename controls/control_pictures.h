// The controls' own pictures, drawn once in code: the slider thumbs with
// their masks and the LED. Window thread (they use QPainter on QImages).
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace zerun {

// A thumb picture (everything outside the shape black) and its mask (the
// shape black, the rest white), both Format_RGB32 of the style's size.
struct ThumbPicture {
  QImage thumb;
  QImage mask;
};

// Looks a thumb up by its resource name without regard to case ("Bar1",
// "stdhbar", ...); a null picture for an unknown name.
ThumbPicture ThumbPictureNamed(const QString& name);

// The LED picture "LLED": 16 x 16, a lime lamp containing (8, 8) in a dark
// bezel, on kLedBackground in the four corners.
inline const QColor kLedBackground{192, 192, 192};
inline const QColor kLedLamp{0, 255, 0};
QImage LedPicture();

// Replaces the 4-connected area of the colour at (x, y) that contains (x, y)
// by `with` (the canvas surface fill). Nothing when (x, y) lies outside.
void FloodFill(QImage& image, int x, int y, QColor with);

}  // namespace zerun
