// The sequence decoder as one of the station's decoders: its settled and
// tentative text become an edit of the screen's tail.
// Threads as TextDecoder.
#pragma once

#include "rx/sequence_decoder.h"
#include "rx/text_decoder.h"

namespace zerun {

class SequenceTextDecoder : public TextDecoder {
 public:
  void Configure(const SpeedParams& speed) override { turbo_ = speed.turboDiv == 2; }
  void Restart() override { decoder_.Reset(turbo_); }
  bool Decode(const DecodeBlock& block, ScreenEdit* edit) override;
  bool Flush(ScreenEdit* edit) override;

  const SequenceDecoder& Sequence() const { return decoder_; }

 private:
  bool Edit(ScreenEdit* edit);

  SequenceDecoder decoder_;
  bool turbo_ = false;
  SequenceOutput out_;
};

}  // namespace zerun
