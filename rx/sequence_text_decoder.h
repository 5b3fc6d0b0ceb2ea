// The sequence decoder as one of the station's decoders: its settled and
// tentative text become an edit of the screen's tail. With the squelch on,
// settled characters go out only through it (squelch.h), and the tentative
// tail only while a tone stands out.
// Threads as TextDecoder; SetSquelch from any thread.
#pragma once

#include "core/relaxed.h"
#include "rx/sequence_decoder.h"
#include "rx/squelch.h"
#include "rx/text_decoder.h"

namespace zerun {

class SequenceTextDecoder : public TextDecoder {
 public:
  void Configure(const SpeedParams& speed) override { turbo_ = speed.turboDiv == 2; }
  void Restart() override {
    decoder_.Reset(turbo_);
    squelch_.Reset();
  }
  bool Decode(const DecodeBlock& block, ScreenEdit* edit) override;
  bool Flush(ScreenEdit* edit) override;

  const SequenceDecoder& Sequence() const { return decoder_; }
  void SetSquelch(bool on) { squelch_on_ = on; }
  // Whether a tone stood out in most of the last symbols read.
  bool SquelchOpen() const { return squelch_.Open(); }

 private:
  bool Edit(ScreenEdit* edit, bool flush);

  // Takes the symbols read since the last call into the squelch.
  void CountSymbols();

  SequenceDecoder decoder_;
  Squelch squelch_;
  int64_t symbols_seen_ = 0;
  Relaxed<bool> squelch_on_{false};
  bool turbo_ = false;
  SequenceOutput out_;
};

}  // namespace zerun
