#include "tx/tx_text.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "core/tone_code.h"

namespace zerun {

TxKey FilterInAreaKey(int code, size_t areaLength) {
  switch (code) {
    case 26:
      return {TxKeyAction::kClearScreen, 0};
    case 24:
      return {TxKeyAction::kClearArea, 0};
    case 9:
      return {TxKeyAction::kToggleDistortion, 0};
    default:
      break;
  }
  const int mapped = FilterTxKey(code);
  if (mapped < 0) return {TxKeyAction::kDiscard, 0};
  if (mapped != 8 && areaLength >= kMaxTxText) return {TxKeyAction::kDiscard, 0};
  return {TxKeyAction::kInsert, mapped};
}

std::string SanitizeTxText(const std::string& text) {
  std::string out;
  out.reserve(std::min(text.size(), kMaxTxText));
  for (unsigned char c : text) {
    if (out.size() >= kMaxTxText) break;
    const int mapped = FilterTxKey(c);
    if (mapped >= kFirstCode) out.push_back(static_cast<char>(mapped));
  }
  return out;
}

bool LoadBeaconText(const std::string& path, std::string* text, std::string* error) {
  text->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "Cannot open the beacon file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  std::getline(in, line);
  if (in.bad()) {
    *error = "Cannot read the beacon file " + path + ": " + std::strerror(errno);
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) {
    *error = "The beacon file " + path + " has no text on its first line";
    return false;
  }
  if (line.front() != '{') line.insert(line.begin(), '{');
  if (line.back() != '}') line.push_back('}');
  for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string clean = SanitizeTxText(line);
  // A line cut at the area's size keeps its closing brace.
  if (clean.size() == kMaxTxText && clean.back() != '}') clean.back() = '}';
  *text = clean;
  return true;
}

int TxScheduler::Tick(bool receiving, bool lsb, std::string& area, bool* areaChanged) {
  *areaChanged = false;
  if (receiving) return -1;
  if (start_pending_) {
    start_pending_ = false;
    last_tone_ = kCentreTone;
    second_half_ = 0;
    current_char_ = 0;
    return kCentreTone;
  }
  if (second_half_ == 0) {
    text_buf_.assign(area, 0, kMaxTxText);
    const std::string& buf = text_buf_;
    const int len = static_cast<int>(buf.size());
    auto at = [&](int i) { return i < len ? static_cast<unsigned char>(buf[i]) : 0; };
    if (!loop_) tx_read_pos_ = 0;
    const int pos = tx_read_pos_;
    int c = at(pos);
    // Past the end of the text the position runs on, but no further than
    // the buffer: the transmitter idles until loop mode ends.
    tx_read_pos_ = std::min(pos + 1, static_cast<int>(kMaxTxText) + 1);
    if (c == '{' || c == '}') {
      loop_ = true;
      c = at(1);
      tx_read_pos_ = 2;
      if (c == '}') {
        c = 0;
        tx_read_pos_ = 1;
      }
    }
    if (c == 0) {
      last_tone_ = kCentreTone;
      current_char_ = 0;
      return kCentreTone;
    }
    // Only 32..127 ever reach the area (the filters see to that); anything
    // else is sent as a space rather than as undefined steps.
    if (c < kFirstCode || c > 127) c = ' ';
    const CharSteps s = StepsOf(c);
    high_step_ = s.high;
    low_step_ = s.low;
    current_char_ = c;
    last_tone_ = NextTone(last_tone_, high_step_, lsb);
    second_half_ = 1;
    return last_tone_;
  }
  last_tone_ = NextTone(last_tone_, low_step_, lsb);
  second_half_ = 0;
  if (!loop_ && !area.empty()) {
    area.erase(0, 1);
    *areaChanged = true;
  }
  return last_tone_;
}

}  // namespace zerun
