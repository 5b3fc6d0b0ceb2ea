/*
 * Carries out a ScreenEdit on the screen or on a plain string, which tracks its own tentative
 * tail.
 */
#include "rx/text_decoder.h"

#include "rx/out_screen.h"

namespace zerun {

void ScreenEdit::ApplyTo(TOutScreen& screen) const {
  if (replaceTail) {
    screen.ReplaceTail(settled, tentative);
    return;
  }
  if (erase > 0) screen.Backspace(erase);
  for (char c : put) screen.PutChar(static_cast<unsigned char>(c));
}

void DecodedText::Apply(const ScreenEdit& edit) {
  if (edit.replaceTail) {
    // With text "CQ DX" and tail_ 2, settled "D" and tentative "E" give "CQ DE" and tail_ 1.
    Erase(tail_);
    text_ += edit.settled;
    text_ += edit.tentative;
    tail_ = edit.tentative.size();
    return;
  }
  if (edit.erase > 0) {
    // The erase may cut into the tail, so whatever remains counts as settled.
    tail_ = 0;
    Erase(static_cast<size_t>(edit.erase));
  }
  if (!edit.put.empty()) {
    tail_ = 0;
    text_ += edit.put;
  }
}

}  // namespace zerun
