#include "rx/sequence_text_decoder.h"

namespace zerun {

bool SequenceTextDecoder::Decode(const DecodeBlock& block, ScreenEdit* edit) {
  if (!decoder_.Process(block.samples, block.sampleCount, block.lsb, &out_)) return false;
  return Edit(edit);
}

bool SequenceTextDecoder::Flush(ScreenEdit* edit) {
  if (!decoder_.Flush(&out_)) return false;
  return Edit(edit);
}

bool SequenceTextDecoder::Edit(ScreenEdit* edit) {
  edit->Clear();
  edit->replaceTail = true;
  edit->settled = out_.settled;
  edit->tentative = out_.tentative;
  return true;
}

}  // namespace zerun
