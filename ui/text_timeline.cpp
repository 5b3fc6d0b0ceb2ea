/*
 * Stamps each character of the decoded text with the time and frequency at which it last changed,
 * then cuts the stream into labels for a waterfall picture. RowShown compares a row with what is
 * stored and restamps only the differences; Labels walks all rows in order as one stream and
 * changes nothing.
 */
#include "ui/text_timeline.h"

namespace zerun {

void TextTimeline::RowShown(size_t row, const std::string& text, double seconds, double centreHz) {
  if (row >= rows_.size()) rows_.resize(row + 1);
  std::vector<Char>& r = rows_[row];
  // Characters cut off here lose their stamps; if the row grows again, they count as new.
  if (r.size() > text.size()) r.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (i < r.size() && r[i].c == text[i]) continue;
    const Char now{text[i], seconds, centreHz};
    if (i < r.size()) {
      r[i] = now;
    } else {
      r.push_back(now);
    }
  }
}

std::vector<PictureLabel> TextTimeline::Labels(double gapSeconds, size_t maxChars) const {
  std::vector<PictureLabel> labels;
  std::vector<Char> piece;
  // Turns the first upTo characters into a label and removes them, trimmed spaces included; what
  // follows stays as the start of the next piece.
  auto flush = [&](size_t upTo) {
    size_t a = 0, b = upTo;
    while (a < b && piece[a].c == ' ') ++a;
    while (b > a && piece[b - 1].c == ' ') --b;
    if (a < b) {
      PictureLabel l{piece[b - 1].seconds, piece[b - 1].hz, {}};
      for (size_t i = a; i < b; ++i) l.text.push_back(piece[i].c);
      labels.push_back(std::move(l));
    }
    piece.erase(piece.begin(), piece.begin() + static_cast<long>(upTo));
  };
  for (const std::vector<Char>& row : rows_) {
    for (const Char& c : row) {
      if (!piece.empty() && c.seconds - piece.back().seconds > gapSeconds) flush(piece.size());
      if (piece.size() >= maxChars) {
        // Break after the last space, if the piece has one past its start.
        size_t cut = piece.size();
        // With maxChars 5, "AB CD" before another character is cut at 3: "AB" becomes a label and
        // "CD" stays. Without such a space the whole piece goes.
        for (size_t i = piece.size(); i-- > 1;) {
          if (piece[i].c == ' ') {
            cut = i + 1;
            break;
          }
        }
        flush(cut);
      }
      piece.push_back(c);
    }
  }
  if (!piece.empty()) flush(piece.size());
  return labels;
}

std::vector<PictureLabel> SignalTexts::Labels(double gapSeconds, size_t maxChars) const {
  std::vector<PictureLabel> labels;
  for (const auto& [signal, timeline] : timelines_) {
    for (PictureLabel& l : timeline.Labels(gapSeconds, maxChars)) labels.push_back(std::move(l));
  }
  return labels;
}

}  // namespace zerun
