#include "rx/out_screen.h"

#include <ctime>

namespace zerun {

TOutScreen::TOutScreen(StationView& view, std::string logPath)
    : view_(view), log_path_(std::move(logPath)) {
  ClearScreen();
}

void TOutScreen::SetTriggerText(const std::string& upper) {
  if (upper == trigger_) return;
  EndCapture();
  trigger_ = upper;
}

void TOutScreen::EndCapture() {
  match_pos_ = 0;
  capturing_ = false;
  view_.SetCaptureShown(false);
}

void TOutScreen::ClearScreen() {
  tail_.clear();
  for (int i = 0; i < kRows; ++i) {
    rows_[i].clear();
    ShowRow(i);
  }
  cursor_row_ = 0;
  cursor_col_ = 0;
}

void TOutScreen::ShowRow(int i) {
  if (i >= 0 && i < kRows) view_.ShowRow(i, rows_[i]);
}

void TOutScreen::ScrollUp() {
  view_.RowScrolledOff(rows_[0]);
  for (int i = 0; i + 1 < kRows; ++i) {
    rows_[i] = rows_[i + 1];
    ShowRow(i);
  }
  rows_[kRows - 1].clear();
  ShowRow(kRows - 1);
}

void TOutScreen::PutChar(unsigned char c) {
  tail_.clear();
  Put(c);
}

void TOutScreen::ReplaceTail(const std::string& settled, const std::string& tentative) {
  Erase(static_cast<int>(tail_.size()));
  for (char c : settled) Put(static_cast<unsigned char>(c));
  for (char c : tentative) Place(static_cast<unsigned char>(c));
  tail_ = tentative;
}

void TOutScreen::SettleTail() {
  const std::string tail = tail_;
  ReplaceTail(tail, "");
}

void TOutScreen::Place(unsigned char c) {
  std::string& row = rows_[cursor_row_];
  row.resize(cursor_col_);
  row.push_back(static_cast<char>(c));
  ++cursor_col_;
  ShowRow(cursor_row_);
  if (cursor_col_ >= kCols) {
    cursor_col_ = 0;
    if (++cursor_row_ >= kRows) {
      ScrollUp();
      cursor_row_ = kRows - 1;
    }
  }
}

void TOutScreen::Put(unsigned char c) {
  if (capturing_ && log_) {
    std::fputc(c, log_);
    std::fflush(log_);  // a capture is worth keeping even if the program dies
  }
  // The log breaks its lines where the screen does.
  if (capturing_ && log_ && cursor_col_ == kCols - 1) {
    std::fputc('\n', log_);
    std::fflush(log_);
  }
  Place(c);
  if (capturing_) return;

  // The trigger watch keeps the longest start of the trigger that ends with
  // the text decoded so far, so that a trigger beginning again inside a
  // failed partial match ("CQ DE" in "CQ CQ DE") is still found.
  const std::string& trigger = trigger_;
  if (trigger.empty()) return;
  if (trigger != fallback_text_) BuildFallback(trigger);
  int pos = match_pos_;
  if (pos >= static_cast<int>(trigger.size())) pos = 0;
  while (pos > 0 && static_cast<unsigned char>(trigger[pos]) != c) pos = fallback_[pos - 1];
  if (static_cast<unsigned char>(trigger[pos]) == c) ++pos;
  match_pos_ = pos;
  if (pos != static_cast<int>(trigger_.size())) return;
  StartCapture();
}

void TOutScreen::BuildFallback(const std::string& t) {
  // fallback_[i]: the length of the longest proper prefix of t[0..i] that is
  // also its suffix.
  fallback_.assign(t.size(), 0);
  for (size_t i = 1, k = 0; i < t.size(); ++i) {
    while (k > 0 && t[i] != t[k]) k = fallback_[k - 1];
    if (t[i] == t[k]) ++k;
    fallback_[i] = static_cast<int>(k);
  }
  fallback_text_ = t;
}

void TOutScreen::StartCapture() {
  if (!log_) {
    log_ = std::fopen(log_path_.c_str(), "a");
    if (!log_) view_.ShowWarning("Unable to open " + log_path_ + " for writing");
  }
  if (log_) {
    char when[128] = "";
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(when, sizeof when, "%x %X", &tm);
    std::fprintf(log_, "\n\n*** Zerun Capture triggered on %s by %s\n\n", when, trigger_.c_str());
    std::fputs(trigger_.c_str(), log_);
    std::fflush(log_);
  }
  capturing_ = true;
  view_.SetCaptureShown(true);
}

void TOutScreen::Backspace(int n) {
  tail_.clear();
  Erase(n);
}

void TOutScreen::Erase(int n) {
  while (n > 0) {
    if (n <= cursor_col_) {
      cursor_col_ -= n;
      rows_[cursor_row_].resize(cursor_col_);
      ShowRow(cursor_row_);
      return;
    }
    if (cursor_col_ > 0) {
      n -= cursor_col_;
      cursor_col_ = 0;
      rows_[cursor_row_].clear();
      ShowRow(cursor_row_);
    }
    if (cursor_row_ == 0) return;
    --cursor_row_;
    cursor_col_ = kCols;
  }
}

void TOutScreen::CloseLog() {
  if (log_) std::fclose(log_);
  log_ = nullptr;
}

}  // namespace zerun
