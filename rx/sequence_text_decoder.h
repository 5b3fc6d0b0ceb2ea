// The sequence decoder as one of the station's decoders: the station's
// receive channel, pinned at the tuned centre, whose settled and tentative
// text become an edit of the screen's tail. With the squelch on, settled
// characters go out only through it (squelch.h), and the tentative tail
// only while a tone stands out.
// Threads as TextDecoder; SetSquelch from any thread.
#pragma once

#include "core/relaxed.h"
#include "rx/receive_channel.h"
#include "rx/text_decoder.h"

namespace zerun {

class SequenceTextDecoder : public TextDecoder {
 public:
  SequenceTextDecoder() : channel_(ChannelValues{}) {}
  void Configure(const SpeedParams& speed) override {
    ChannelValues v = channel_.Values();
    v.speedSel = speed.speedSel;
    v.turbo = speed.turboDiv == 2;
    channel_.Remake(v);
  }
  void Restart() override { channel_.Restart(); }
  bool Decode(const DecodeBlock& block, ScreenEdit* edit) override;
  bool Flush(ScreenEdit* edit) override;

  const SequenceDecoder& Sequence() const { return channel_.Decoder(); }
  const ReceiveChannel& Channel() const { return channel_; }
  void SetSquelch(bool on) { squelch_on_ = on; }
  // Whether a tone stood out in most of the last symbols read.
  bool SquelchOpen() const { return channel_.SquelchOpen(); }

 private:
  bool Edit(ScreenEdit* edit, bool flush);

  ReceiveChannel channel_;
  Relaxed<bool> squelch_on_{false};
};

}  // namespace zerun
