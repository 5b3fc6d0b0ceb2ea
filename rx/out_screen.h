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

#include "core/station_view.h"

namespace zerun {

class TOutScreen {
 public:
  static constexpr int kRows = 10;
  static constexpr int kCols = 50;

  // logPath is the capture log, "Zerun.log" in the working directory.
  TOutScreen(StationView& view, std::string logPath = "Zerun.log");
  ~TOutScreen() { CloseLog(); }
  TOutScreen(const TOutScreen&) = delete;
  TOutScreen& operator=(const TOutScreen&) = delete;

  void ClearScreen();
  // Places one decoded character and runs the capture logic.
  void PutChar(unsigned char c);
  // Removes the n characters before the cursor, across rows, never before
  // the top-left corner.
  void Backspace(int n);

  // The sequence decoder's output: the tentative text shown last is replaced
  // by settled (placed with the capture logic, like PutChar) followed by
  // tentative, which is only shown: the capture trigger and the log never see
  // text that may still change. PutChar, Backspace and ClearScreen make the
  // tentative text on screen plain text.
  void ReplaceTail(const std::string& settled, const std::string& tentative);
  // The tentative text becomes settled, in place (the input has ended).
  void SettleTail();
  const std::string& Tail() const { return tail_; }
  void ShowRow(int i);
  void ScrollUp();

  // The capture trigger: text in upper case, at most 128 characters; empty
  // never fires. A different text restarts the match and ends a capture.
  void SetTriggerText(const std::string& upper);
  const std::string& TriggerText() const { return trigger_; }
  int TriggerMatchPos() const { return match_pos_; }
  bool Capturing() const { return capturing_; }
  // A capture ends and the match starts again (the stop of reception).
  void EndCapture();

  // Closes the capture log if it is open (the stop of reception).
  void CloseLog();
  bool LogOpen() const { return log_ != nullptr; }

  const std::string& Row(int i) const { return rows_[i]; }
  int CursorRow() const { return cursor_row_; }
  int CursorCol() const { return cursor_col_; }

 private:
  void StartCapture();
  void BuildFallback(const std::string& trigger);
  // PutChar without forgetting the tentative text.
  void Put(unsigned char c);
  // Places c on the screen only.
  void Place(unsigned char c);
  void Erase(int n);

  StationView& view_;
  std::string log_path_;
  std::FILE* log_ = nullptr;
  std::array<std::string, kRows> rows_;
  int cursor_row_ = 0;
  int cursor_col_ = 0;
  // The trigger's fallback table, and the text it was built for.
  std::string fallback_text_;
  std::vector<int> fallback_;
  std::string tail_;  // the tentative text at the end of the screen
  std::string trigger_;
  int match_pos_ = 0;  // characters of the trigger matched so far
  bool capturing_ = false;
};

}  // namespace zerun
