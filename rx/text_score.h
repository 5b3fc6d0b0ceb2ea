// How much a stretch of decoded characters looks like what operators send:
// the log-likelihood ratio, per character, of a unigram model of operating
// text (spaces, common letters, call signs, numbers) against characters drawn
// at random from the mode's 64. Text read on the wrong sideband, at the wrong
// symbol length or from a signal of another mode scores below zero; real
// text, call signs included, above. Pure; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace zerun {

// The score of one character (codes 32..95; anything else scores as the
// rarest).
double CharScore(char c);
// The characters of a text, blanks not counted.
size_t NonBlankCount(std::string_view text);
// The sum over a text.
double TextScore(std::string_view text);
// What the words of a text add to its score: a call sign or a word that
// operators send ("CQ", "DE", "QRZ", "73") is far likelier in their text
// than its letters one by one say, and tells a short call from a reading
// of it on the wrong sideband, whose letters may score as well. Words of
// one character add nothing.
double WordScore(std::string_view text);
// The score of the best-scoring stretch of a text.
double BestStretchScore(std::string_view text);
// Whether a text holds operating text: three characters or more (blanks not
// counted), and the whole of it scores above zero, or
// a stretch of it scores above what the best stretch of as many characters
// decoded from noise reaches (once in a hundred): a call read among a stream
// of noise characters counts.
bool HoldsText(std::string_view text);

}  // namespace zerun
