// The transmit text: the key filter of the entry area, the one-symbol-per-
// tick scheduler that turns the area's text into tones, and the beacon text
// of a file.
//
// The entry area is a type-ahead queue: each character sent is removed from
// its front. Text that starts with an opening brace is repeated instead (loop
// mode, the beacon): the characters from index 1 up to the next brace, for
// ever. Every character becomes two tones, each counted from the one before;
// an idle tick holds tone 8.
//
// Threads: window thread only (the symbol clock runs its ticks there).
#pragma once

#include <string>

namespace zerun {

// The most characters the entry area holds (the transmit buffer is 512
// bytes with its terminating NUL).
constexpr size_t kMaxTxText = 511;

// What a typed character does in the entry area.
enum class TxKeyAction {
  kInsert,            // insert the mapped character
  kDiscard,           // the key is dropped
  kClearScreen,       // Ctrl+Z: clear the decoded-text screen
  kClearArea,         // Ctrl+X: empty the entry area
  kToggleDistortion,  // Tab: toggle the distortion mode
};
struct TxKey {
  TxKeyAction action;
  int code;  // the character to insert, for kInsert
};
// The key filter: a character of 8-bit code `code` typed into an area that
// holds areaLength characters. A full area takes no more characters
// (Backspace still passes).
TxKey FilterInAreaKey(int code, size_t areaLength);

// Text put into the area as a whole (a paste, a beacon file, the command
// line): each character mapped as the key filter maps it, characters the key
// filter discards dropped, cut to kMaxTxText characters.
std::string SanitizeTxText(const std::string& text);

// The beacon text of a file: its first line, with "{" put before it and "}"
// after it unless they are there, in upper case and sanitised. False with
// *error when the file cannot be read or its first line is empty.
bool LoadBeaconText(const std::string& path, std::string* text, std::string* error);

class TxScheduler {
 public:
  // The next tick sends the start tone and begins a character afresh.
  void Start() { start_pending_ = true; }
  // The symbol of one tick. Reads and, outside loop mode, rewrites the entry
  // area `area`. Returns the tone to send (0..16), or -1 when nothing is to
  // be sent (the station is receiving). lsb: tone steps count downwards.
  // *areaChanged tells whether the area was rewritten.
  int Tick(bool receiving, bool lsb, std::string& area, bool* areaChanged);

  // Loop mode (the beacon): the text in braces repeats until it ends.
  bool Loop() const { return loop_; }
  void EndLoop() { loop_ = false; }
  // 1 while the second tone of a character is awaited, else 0.
  int SecondHalf() const { return second_half_; }

  int LastTone() const { return last_tone_; }
  int ReadPos() const { return tx_read_pos_; }
  // The character being sent (0 while idle).
  int CurrentChar() const { return current_char_; }

 private:
  int last_tone_ = 0;    // 0..16; every step is counted from it
  int tx_read_pos_ = 0;  // loop mode: index of the next character to read
  int high_step_ = 0;
  int low_step_ = 0;
  int current_char_ = 0;
  bool start_pending_ = false;
  bool loop_ = false;
  int second_half_ = 0;
  std::string text_buf_;  // the area's text as read at a character's start
};

}  // namespace zerun
