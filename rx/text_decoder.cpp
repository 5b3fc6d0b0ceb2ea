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

}  // namespace zerun
