#include "rx/sequence_text_decoder.h"

namespace zerun {

bool SequenceTextDecoder::Decode(const DecodeBlock& block, ScreenEdit* edit) {
  channel_.SetLsb(block.lsb);
  const bool changed = channel_.Process(block.samples, block.sampleCount);
  return changed && Edit(edit, false);
}

bool SequenceTextDecoder::Flush(ScreenEdit* edit) {
  return channel_.Flush() && Edit(edit, true);
}

bool SequenceTextDecoder::Edit(ScreenEdit* edit, bool flush) {
  edit->Clear();
  edit->replaceTail = true;
  const bool squelch = squelch_on_;
  for (const ChannelChar& c : channel_.TakeSettled())
    if (c.passed || !squelch) edit->settled.push_back(c.c);
  // At the end the tentative text has settled into the above; before, it
  // shows unless the squelch holds it back while no tone stands out.
  if (!flush && (!squelch || channel_.SquelchOpen())) edit->tentative = channel_.Tentative();
  return true;
}

}  // namespace zerun
