// The decoded-text screen: ten rows of fifty characters that fill from the
// top and scroll up when full, the capture trigger watch and the capture log.
//
// Window thread only: the processing thread reaches it through synchronised
// calls, so it needs no lock.
#pragma once

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "core/station_state.h"
#include "core/station_view.h"

namespace zerun {

class TOutScreen {
 public:
  static constexpr int kRows = 10;
  static constexpr int kCols = 50;

  // logPath is the capture log, "Zerun.log" in the working directory.
  TOutScreen(StationState& st, StationView& view, std::string logPath = "Zerun.log");
  ~TOutScreen() { CloseLog(); }
  TOutScreen(const TOutScreen&) = delete;
  TOutScreen& operator=(const TOutScreen&) = delete;

  void ClearScreen();
  // Places one decoded character and runs the capture logic.
  void PutChar(unsigned char c);
  // Removes the n characters before the cursor, across rows, never before
  // the top-left corner.
  void Backspace(int n);
  void ShowRow(int i);
  void ScrollUp();

  // Closes the capture log if it is open (the stop of reception).
  void CloseLog();
  bool LogOpen() const { return log_ != nullptr; }

  const std::string& Row(int i) const { return rows_[i]; }
  int CursorRow() const { return cursor_row_; }
  int CursorCol() const { return cursor_col_; }

 private:
  void StartCapture();
  void BuildFallback(const std::string& trigger);

  StationState& st_;
  StationView& view_;
  std::string log_path_;
  std::FILE* log_ = nullptr;
  std::array<std::string, kRows> rows_;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  // The trigger's fallback table, and the text it was built for.
  std::string fallback_text_;
  std::vector<int> fallback_;
};

}  // namespace zerun
