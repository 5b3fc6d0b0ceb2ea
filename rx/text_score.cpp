#include "rx/text_score.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "core/callsign.h"

namespace zerun {
namespace {

// Probabilities of the model, chosen for plain operating text: a space in
// six or seven characters, the nine commonest letters of English, the other
// letters (call signs use them all), digits, the usual punctuation, and the
// remaining 21 signs shared out.
std::array<double, 64> Scores() {
  std::array<double, 64> p{};
  const double rare = 0.023 / 21.0;
  p.fill(rare);
  auto set = [&](const char* chars, double each) {
    for (const char* c = chars; *c; ++c) p[static_cast<size_t>(*c - 32)] = each;
  };
  set("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0.018);
  set("ETAOINSRH", 0.045);
  set("0123456789", 0.008);
  set(".,/?-'", 0.006);
  p[0] = 0.15;  // space
  std::array<double, 64> score{};
  for (size_t i = 0; i < p.size(); ++i) score[i] = std::log(p[i] * 64.0);
  return score;
}

}  // namespace

double CharScore(char c) {
  static const std::array<double, 64> kScores = Scores();
  const int i = static_cast<unsigned char>(c) - 32;
  if (i < 0 || i >= 64) return std::log(0.023 / 21.0 * 64.0);
  return kScores[static_cast<size_t>(i)];
}

size_t NonBlankCount(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
}

double TextScore(std::string_view text) {
  double s = 0.0;
  for (char c : text) s += CharScore(c);
  return s;
}

double WordScore(std::string_view text) {
  // Each such word adds about what a word of its length drawn from a few
  // hundred adds over its letters; no more, as noise spells a two-letter
  // word one time in a few thousand.
  static constexpr std::string_view kWords[] = {
      "CQ",  "DE",  "QRZ", "QRZ?", "QSL", "QSO",  "QSY", "QTH", "QRP", "QRT", "TNX",
      "TU",  "73",  "88",  "GM",   "GA",  "GE",   "GN",  "OM",  "UR",  "RST", "FB",
      "HW?", "PSE", "AGN", "TEST", "SK",  "NAME", "WX",  "ANT", "PWR", "RIG"};
  constexpr double kWordBonus = 3.0;
  double s = 0.0;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = std::min(text.find(' ', i), text.size());
    const std::string_view word = text.substr(i, end - i);
    if (word.size() >= 2 &&
        (std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords) ||
         IsCallsign(std::string(word))))
      s += kWordBonus;
    i = end + 1;
  }
  return s;
}

double BestStretchScore(std::string_view text) {
  double best = 0.0, run = 0.0;
  for (char c : text) {
    run = std::max(0.0, run + CharScore(c));
    best = std::max(best, run);
  }
  return best;
}

bool HoldsText(std::string_view text) {
  // One or two characters say nothing by themselves: noise gives them too.
  if (NonBlankCount(text) < 3) return false;
  if (TextScore(text) > 0.0) return true;
  // The best stretch of n noise characters passes 5 + 1.1 ln n about once in
  // a hundred (7.5 for 10, 12.6 for 1000; measured on random codes).
  const double n = static_cast<double>(text.size());
  return BestStretchScore(text) > 5.0 + 1.1 * std::log(n);
}

}  // namespace zerun
