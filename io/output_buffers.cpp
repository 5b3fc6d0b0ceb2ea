/*
 * Buffer indices circulate between two rings: Play pops play_, copies the sound out, refills the
 * buffer and pushes it to refilled_, and WriteRefilledBuffers moves it back to play_. stopping_
 * starts true, so Play gives only silence until Reset has run. Play does not take requeue_mu_.
 */
#include "io/output_buffers.h"

#include <algorithm>

namespace zerun {

void OutputBuffers::Reset() {
  std::lock_guard lock(requeue_mu_);
  play_.Clear();
  refilled_.Clear();
  for (auto& b : buffers_) b.fill(0);
  for (int i = 0; i < kBuffers; ++i) play_.Push(i);
  stopping_ = false;
}

void OutputBuffers::Stop() {
  // Raised before the lock is taken, which then waits out a re-queue pass under way.
  stopping_ = true;
  std::lock_guard lock(requeue_mu_);
}

void OutputBuffers::WriteRefilledBuffers() {
  std::lock_guard lock(requeue_mu_);
  for (int i = refilled_.Pop(); i >= 0; i = refilled_.Pop()) play_.Push(i);
}

void OutputBuffers::Play(int16_t* out, unsigned long frames) {
  while (frames > 0) {
    const unsigned long n = std::min<unsigned long>(frames, kFrames);
    const int index = Stopping() ? -1 : play_.Pop();
    if (index < 0) {
      if (!Stopping()) underruns_.fetch_add(1, std::memory_order_relaxed);
      std::fill(out, out + 2 * n, 0);
    } else {
      auto& buf = buffers_[index];
      std::copy_n(buf.data(), 2 * n, out);
      // The buffer has been played: refill it with the current tone and hand
      // it to the re-queue thread.
      refill_(buf.data(), kFrames);
      refilled_.Push(index);
      // Reset leaves start_count_ alone: once eight completions are counted, a restart sets the
      // event from its first one.
      if (start_count_ < 8) {
        ++start_count_;
      } else {
        out_done_.Set();
      }
    }
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace zerun
