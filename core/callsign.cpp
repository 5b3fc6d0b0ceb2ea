#include "core/callsign.h"

#include <cstddef>

namespace zerun {
namespace {

bool IsUpper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAlnum(char c) {
  return IsUpper(c) || IsDigit(c);
}

// PREFIX DIGIT SUFFIX: prefix of 1..3 letters and digits holding a letter,
// suffix of 1..4 letters.
bool IsBase(const std::string& w) {
  if (w.size() < 3 || w.size() > 8) return false;
  for (char c : w)
    if (!IsAlnum(c)) return false;
  // The suffix: the letters at the end; the digit before it.
  std::size_t s = w.size();
  while (s > 0 && IsUpper(w[s - 1])) --s;
  const std::size_t suffix = w.size() - s;
  if (suffix < 1 || suffix > 4 || s < 2 || !IsDigit(w[s - 1])) return false;
  const std::size_t prefix = s - 1;
  if (prefix < 1 || prefix > 3) return false;
  for (std::size_t i = 0; i < prefix; ++i)
    if (IsUpper(w[i])) return true;
  return false;
}

// A region part before the callsign ("PA", "VP2E"): 1..4 letters and digits
// holding a letter.
bool IsRegion(const std::string& p) {
  if (p.empty() || p.size() > 4) return false;
  bool letter = false;
  for (char c : p) {
    if (!IsAlnum(c)) return false;
    letter = letter || IsUpper(c);
  }
  return letter;
}

// A portable part after it: "P", "M", "MM", "AM", "QRP", "A", a digit.
bool IsPortable(const std::string& p) {
  if (p.empty() || p.size() > 3) return false;
  for (char c : p)
    if (!IsAlnum(c)) return false;
  return true;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string w;
  for (char c : text) {
    if (IsAlnum(c) || c == '/') {
      w += c;
    } else if (c >= 'a' && c <= 'z') {
      w += static_cast<char>(c - 'a' + 'A');
    } else {
      // Any other byte ends the word, and a word joined to markup or a
      // control character is no word of its own: it is dropped whole.
      const bool clean = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '.' || c == ',' ||
                         c == '?' || c == '=';
      if (!w.empty() && clean) words.push_back(w);
      w.clear();
      if (!clean) words.push_back("\x01");  // a mark no callsign matches
    }
  }
  if (!w.empty()) words.push_back(w);
  return words;
}

}  // namespace

std::string BaseCallsign(const std::string& word) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = word.find('/', from);
    parts.push_back(word.substr(from, slash - from));
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  if (parts.size() > 3) return "";
  // The base is the part of the callsign form; one before it is a region,
  // one after it a portable part.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!IsBase(parts[i])) continue;
    if (i > 1 || parts.size() - i > 2) continue;
    if (i == 1 && !IsRegion(parts[0])) continue;
    if (i + 1 < parts.size() && !IsPortable(parts[i + 1])) continue;
    return parts[i];
  }
  return "";
}

std::string AsciiUpper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

bool IsCallsign(const std::string& word) {
  return !BaseCallsign(word).empty();
}

bool IsLocator(const std::string& text) {
  if (text.size() != 4 && text.size() != 6 && text.size() != 8) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const bool ok = i < 2   ? c >= 'A' && c <= 'R'
                    : i < 4 ? IsDigit(c)
                    : i < 6 ? c >= 'A' && c <= 'X'
                            : IsDigit(c);
    if (!ok) return false;
  }
  return true;
}

CallsignRecogniser::CallsignRecogniser(std::string ownCall) {
  std::string up;
  for (char c : ownCall) up += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  own_base_ = BaseCallsign(up);
  if (own_base_.empty()) own_base_ = up;
}

std::vector<std::string> CallsignRecogniser::TakePiece(const std::string& piece) {
  const std::vector<std::string> words = Words(piece);
  std::vector<std::string> touched;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (!IsCallsign(w)) continue;
    ++seen_[w];
    touched.push_back(w);
    // In a sender's place: after DE, or the first callsign after CQ (a word
    // such as DX or TEST may stand between).
    bool sender = i > 0 && words[i - 1] == "DE";
    if (!sender) {
      for (std::size_t j = i; j-- > 0;) {
        if (words[j] == "CQ") {
          sender = true;
          break;
        }
        if (IsCallsign(words[j]) || words[j] == "DE" || words[j] == "\x01") break;
      }
    }
    if (sender) sender_[w] = true;
  }
  std::vector<std::string> sure;
  for (const std::string& w : touched) {
    if (!sender_.count(w) || seen_[w] < 2 || yielded_.count(w)) continue;
    if (BaseCallsign(w) == own_base_) continue;
    yielded_[w] = true;
    sure.push_back(w);
  }
  return sure;
}

std::string CallInText(const std::string& text, const std::string& ownCall) {
  CallsignRecogniser recogniser(ownCall);
  std::string last;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    for (const std::string& call : recogniser.TakePiece(text.substr(at, end - at))) last = call;
    at = end + 1;
  }
  return last;
}

}  // namespace zerun
