#include "rx/sequence_text_decoder.h"

namespace zerun {

void SequenceTextDecoder::CountSymbols() {
  if (decoder_.SymbolsRead() < symbols_seen_) symbols_seen_ = 0;  // a new reception
  for (; symbols_seen_ < decoder_.SymbolsRead(); ++symbols_seen_)
    squelch_.Symbol(decoder_.LastPeak());
}

bool SequenceTextDecoder::Decode(const DecodeBlock& block, ScreenEdit* edit) {
  const bool changed = decoder_.Process(block.samples, block.sampleCount, block.lsb, &out_);
  CountSymbols();
  return changed && Edit(edit, false);
}

bool SequenceTextDecoder::Flush(ScreenEdit* edit) {
  const bool changed = decoder_.Flush(&out_);
  CountSymbols();
  return changed && Edit(edit, true);
}

bool SequenceTextDecoder::Edit(ScreenEdit* edit, bool flush) {
  edit->Clear();
  edit->replaceTail = true;
  if (!squelch_on_) {
    edit->settled = out_.settled;
    edit->tentative = out_.tentative;
    return true;
  }
  // A character settles the decision delay after its second symbol; at the
  // end the tentative ones are all there is, each two symbols before the
  // next, the last at the last symbol.
  std::string text = out_.settled;
  const int m = static_cast<int>(text.size());
  for (int i = 0; i < m; ++i) {
    const int bit = SequenceDecoder::kDecisionDelay + 2 * (m - 1 - i);
    if (squelch_.Pass(text[static_cast<size_t>(i)], bit))
      edit->settled.push_back(text[static_cast<size_t>(i)]);
  }
  if (flush) {
    // The tentative tail is final now: it goes through the squelch too.
    const int t = static_cast<int>(out_.tentative.size());
    for (int i = 0; i < t; ++i) {
      const char c = out_.tentative[static_cast<size_t>(i)];
      if (squelch_.Pass(c, 2 * (t - 1 - i))) edit->settled.push_back(c);
    }
  } else if (squelch_.Open()) {
    edit->tentative = out_.tentative;
  }
  return true;
}

}  // namespace zerun
