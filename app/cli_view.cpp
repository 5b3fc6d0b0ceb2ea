#include "app/cli_view.h"

#include <cstdio>

namespace zerun::cli {

void CliView::ShowWarning(const std::string& text) {
  ++warnings_;
  std::fprintf(stderr, "zerun: %s\n", text.c_str());
}

void CliView::ShowError(const std::string& caption, const std::string& text) {
  ++warnings_;
  std::fprintf(stderr, "zerun: %s: %s\n", caption.c_str(), text.c_str());
}

void CliView::ShowRow(int row, const std::string& text) {
  if (row >= 0 && row < static_cast<int>(screen_.size())) screen_[row] = text;
}

void CliView::RowScrolledOff(const std::string& text) { scrolled_.push_back(text); }

void CliView::WaterfallLineDrawn(const WaterfallBitmap& bitmap) {
  ++blocks_;
  if (collect_) {
    std::array<uint8_t, WaterfallBitmap::kWidth> row;
    std::copy(bitmap.Row(0), bitmap.Row(0) + WaterfallBitmap::kWidth, row.begin());
    rows_collected_.push_back(row);
  }
  if (on_block_) on_block_(blocks_);
}

void CliView::SetLevel(int position, Rgb) { level_ = position; }

void CliView::SetInAreaText(const std::string& text) {
  if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
}

std::vector<std::string> CliView::Transcript() const {
  std::vector<std::string> lines = scrolled_;
  int last = -1;
  for (int i = 0; i < static_cast<int>(screen_.size()); ++i) {
    if (!screen_[i].empty()) last = i;
  }
  for (int i = 0; i <= last; ++i) lines.push_back(screen_[i]);
  return lines;
}

}  // namespace zerun::cli
