#include "io/input_buffers.h"

#include <algorithm>

namespace zerun {

bool IndexRing::Push(int index) {
  const unsigned w = write_.load(std::memory_order_relaxed);
  if (w - read_.load(std::memory_order_acquire) >= kSize) return false;
  slots_[w % kSize] = index;
  write_.store(w + 1, std::memory_order_release);
  return true;
}

int IndexRing::Pop() {
  const unsigned r = read_.load(std::memory_order_relaxed);
  if (r == write_.load(std::memory_order_acquire)) return -1;
  const int index = slots_[r % kSize];
  read_.store(r + 1, std::memory_order_release);
  return index;
}

void InputBuffers::Reset(int blockLen) {
  block_len_ = std::clamp(blockLen, 1, kMaxBlockLen);
  free_.Clear();
  completed_.Clear();
  for (int i = 0; i < kCount; ++i) free_.Push(i);
  for (auto& b : latest_) b.fill(0);
  back_ = 0;
  front_ = 1;
  middle_.store(2);
  BufferFreed.Reset();
}

int InputBuffers::Acquire() { return free_.Pop(); }

void InputBuffers::Complete(int index) {
  std::copy_n(buffers_[index].data(), block_len_, latest_[back_].data());
  back_ = middle_.exchange(back_ | 4, std::memory_order_acq_rel) & 3;
  completed_.Push(index);
}

void InputBuffers::Release(int index) {
  free_.Push(index);
  BufferFreed.Set();
}

void InputBuffers::WaitAllReturned() {
  while (free_.Count() < kCount) WaitForAny({&BufferFreed});
}

const int16_t* InputBuffers::Latest() {
  if (middle_.load(std::memory_order_relaxed) & 4)
    front_ = middle_.exchange(front_, std::memory_order_acq_rel) & 3;
  return latest_[front_].data();
}

}  // namespace zerun
