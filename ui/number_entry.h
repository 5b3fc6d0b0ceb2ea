// The number fields of the transmit dialogs: their key filter, the decimal
// separator fix and the conversion. Plain functions, any thread.
#pragma once

#include <optional>
#include <string>

namespace zerun {

// What the key filter does with a typed character (its 8-bit code).
enum class KeyAction { kPass, kDiscard, kOk };
// Enter (13) runs the OK handler (and the key goes on); digits, backspace
// (8), period and comma pass; every other character is discarded.
KeyAction NumberKeyAction(int code);

// Text longer than this is cut: the fields are handled in 80-byte buffers.
inline constexpr int kNumberFieldMax = 79;

// Replaces the first period, or failing that the first comma, by sep.
std::string FixDecimalSeparator(std::string text, char sep);

// The separator fix, then `fallback` in place of an empty text: what a field
// holds after OK.
std::string PrepareNumberText(const std::string& text, char sep, const std::string& fallback);

// The number in text, written with sep as its decimal separator and nothing
// else (leading and trailing blanks allowed); nothing when it does not
// convert whole.
std::optional<double> ParseNumber(const std::string& text, char sep);

// The system's decimal separator (the first character of the locale's).
char SystemDecimalSeparator();

// printf-style formatting of one number, always with a period, whatever the
// locale of the C library.
std::string FormatNumber(const char* format, double v);

}  // namespace zerun
