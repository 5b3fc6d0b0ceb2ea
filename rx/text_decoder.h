// What the three decoders share: one block in, an edit of the decoded-text
// screen out.
//
// Threads: Configure and Restart run on the window thread while no processing
// thread exists (between receptions); Decode and Flush on the processing
// thread.
#pragma once

#include <algorithm>
#include <string>

#include "core/dsp.h"
#include "core/speed_params.h"

namespace zerun {

class TOutScreen;

// One processing block as a decoder sees it.
struct DecodeBlock {
  int peakBin = 0;                   // strongest column of the peak search window
  const Complex* samples = nullptr;  // the block's decimated samples
  int sampleCount = 0;               // 0 when a played recording has ended
  bool lsb = false;                  // tone steps count downwards
};

// A change of the decoded-text screen. Either characters are erased and
// placed (each runs the capture logic), or the screen's tentative tail is
// replaced by settled text and a new tentative tail.
struct ScreenEdit {
  int erase = 0;
  std::string put;
  bool replaceTail = false;
  std::string settled;
  std::string tentative;

  void Clear() { *this = ScreenEdit{}; }
  // Window thread.
  void ApplyTo(TOutScreen& screen) const;
};

// The decoded text as one stream, edited as the screen is but with no rows:
// for a reading that needs the text and shows nothing. Any one thread.
class DecodedText {
 public:
  void Apply(const ScreenEdit& edit);
  // The tentative tail becomes settled, in place (the input has ended).
  void Settle() { tail_ = 0; }
  const std::string& Text() const { return text_; }

 private:
  void Erase(size_t n) { text_.resize(text_.size() - std::min(n, text_.size())); }

  std::string text_;
  size_t tail_ = 0;  // characters at the end that are tentative
};

class TextDecoder {
 public:
  virtual ~TextDecoder() = default;
  // The parameters of the speed about to be received.
  virtual void Configure(const SpeedParams& speed) = 0;
  // A new reception starts.
  virtual void Restart() = 0;
  // One block; true with *edit filled when the screen changes.
  virtual bool Decode(const DecodeBlock& block, ScreenEdit* edit) = 0;
  // The input has ended: text held back is released.
  virtual bool Flush(ScreenEdit* /*edit*/) { return false; }
};

}  // namespace zerun
