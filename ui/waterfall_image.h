// The waterfall picture as a Qt image for TWFall: an 8-bit palette QImage
// that shares the engine's WaterfallBitmap pixels (no copy) and carries the
// waterfall palette. The bitmap must outlive the image; the image is only
// read (painted) and scrolled on the window thread.
#pragma once

#include <QImage>

#include "core/waterfall_bitmap.h"

namespace zerun {

QImage WaterfallImage(WaterfallBitmap& bitmap);

}  // namespace zerun
