// Writes waterfall rows as a PNG picture in the waterfall palette, the
// newest row at the top as on the screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/waterfall_bitmap.h"

namespace zerun::cli {

bool WriteWaterfallPng(const std::string& path,
                       const std::vector<std::array<uint8_t, WaterfallBitmap::kWidth>>& rows,
                       std::string* error);

}  // namespace zerun::cli
