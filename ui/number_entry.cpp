/*
 * Turns the text of a number field into a double and back. After OK a caller runs
 * PrepareNumberText, then ParseNumber with the same separator, which becomes a period again
 * because from_chars reads no other mark.
 */
#include "ui/number_entry.h"

#include <QLocale>
#include <QString>
#include <charconv>

namespace zerun {

KeyAction NumberKeyAction(int code) {
  if (code == 13) return KeyAction::kOk;
  if ((code >= '0' && code <= '9') || code == 8 || code == '.' || code == ',') {
    return KeyAction::kPass;
  }
  return KeyAction::kDiscard;
}

std::string FixDecimalSeparator(std::string text, char sep) {
  // Only one mark is replaced: with a comma as sep, "1.234,5" becomes "1,234,5", which ParseNumber
  // then refuses for its second comma.
  auto at = text.find('.');
  if (at == std::string::npos) at = text.find(',');
  if (at != std::string::npos) text[at] = sep;
  return text;
}

std::string PrepareNumberText(const std::string& text, char sep, const std::string& fallback) {
  return text.empty() ? fallback : FixDecimalSeparator(text, sep);
}

std::optional<double> ParseNumber(const std::string& text, char sep) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const auto last = text.find_last_not_of(" \t");
  std::string s = text.substr(first, last - first + 1);
  // Only the given separator may mark the decimals; from_chars reads a period.
  if (sep != '.' && s.find('.') != std::string::npos) return std::nullopt;
  if (const auto at = s.find(sep); at != std::string::npos) s[at] = '.';
  double v = 0;
  const auto [end, ec] =
      std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  // The whole text must be used up. The fixed format reads no exponent, so "1e3" stops at the e
  // and gives nothing.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

char SystemDecimalSeparator() {
  const QString sep = QLocale::system().decimalPoint();
  // The result is a single char, so a separator outside ASCII falls back to the period.
  return sep.isEmpty() || sep[0].unicode() > 0x7f ? '.' : sep[0].toLatin1();
}

std::string FormatNumber(const char* format, double v) {
  return QString::asprintf(format, v).toStdString();
}

}  // namespace zerun
