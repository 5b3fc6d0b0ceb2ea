/*
 * Keeps the decoded text as one run of rows, those in scrolled_ followed by the ten of screen_,
 * and passes events on to whichever callbacks are set. A row keeps its number in that run when it
 * scrolls off, which lets emitted_ mark how far the final rows have been handed out. Each ShowRow
 * may make earlier rows final, and EmitRemainingRows finishes the run.
 */
#include "app/cli_view.h"

#include <cstdio>

namespace zerun::cli {

void CliView::ShowWarning(const std::string& text) {
  if (hold_warnings_) {
    held_warnings_.push_back(text);
    return;
  }
  std::fprintf(stderr, "zerun: %s\n", text.c_str());
}

void CliView::ReleaseWarnings(bool print) {
  // Cleared first, or ShowWarning would put the texts back on hold instead of printing them.
  hold_warnings_ = false;
  std::vector<std::string> held;
  held.swap(held_warnings_);
  if (print)
    for (const std::string& text : held) ShowWarning(text);
}

void CliView::ShowError(const std::string& caption, const std::string& text) {
  std::fprintf(stderr, "zerun: %s: %s\n", caption.c_str(), text.c_str());
}

void CliView::ShowRow(int row, const std::string& text) {
  if (row >= 0 && row < static_cast<int>(screen_.size())) {
    screen_[row] = text;
    // With 3 rows scrolled off, screen row 9 is reported as number 12.
    if (on_row_shown_) on_row_shown_(scrolled_.size() + static_cast<size_t>(row), text);
  }
  EmitFinalRows();
}

void CliView::RowScrolledOff(const std::string& text) {
  // The screen is about to move up: keep its rows in step with the count.
  scrolled_.push_back(text);
  for (size_t i = 0; i + 1 < screen_.size(); ++i) screen_[i] = screen_[i + 1];
  screen_.back().clear();
}

// Null past the last screen row, which ends the loop in EmitFinalRows.
const std::string* CliView::AbsoluteRow(size_t a) const {
  if (a < scrolled_.size()) return &scrolled_[a];
  a -= scrolled_.size();
  return a < screen_.size() ? &screen_[a] : nullptr;
}

void CliView::EmitFinalRows() {
  if (!on_final_row_) return;
  for (;;) {
    const std::string* row = AbsoluteRow(emitted_);
    const std::string* next = AbsoluteRow(emitted_ + 1);
    const std::string* after = AbsoluteRow(emitted_ + 2);
    // Only a full row of 50 characters can be final, and it needs 8 characters in the next row or
    // some text in the one after. With 7 in the next row it waits.
    const bool final = row && row->size() == 50 && next &&
                       (next->size() >= kRewritable || (after && !after->empty()));
    if (!final) return;
    on_final_row_(*row);
    ++emitted_;
  }
}

void CliView::EmitRemainingRows() {
  if (!on_final_row_) return;
  const std::vector<std::string> all = Transcript();
  // Goes on from emitted_, so no row is handed over twice.
  for (; emitted_ < all.size(); ++emitted_) on_final_row_(all[emitted_]);
}

void CliView::WaterfallLineDrawn(const WaterfallBitmap& bitmap) {
  ++blocks_;
  if (collect_) {
    std::array<uint8_t, WaterfallBitmap::kWidth> row;
    std::copy(bitmap.Row(0), bitmap.Row(0) + WaterfallBitmap::kWidth, row.begin());
    rows_collected_.push_back(row);
  }
  if (on_line_) on_line_(bitmap.Row(0));
  if (on_block_) on_block_(blocks_);
}

void CliView::SetLevel(int position, Rgb) {
  level_ = position;
}

void CliView::SetInAreaText(const std::string& text) {
  if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
}

std::vector<std::string> CliView::Transcript() const {
  std::vector<std::string> lines = scrolled_;
  // Stays -1 on a blank screen, which then adds nothing; empty rows above the last text are kept.
  int last = -1;
  for (int i = 0; i < static_cast<int>(screen_.size()); ++i) {
    if (!screen_[i].empty()) last = i;
  }
  for (int i = 0; i <= last; ++i) lines.push_back(screen_[i]);
  return lines;
}

}  // namespace zerun::cli
